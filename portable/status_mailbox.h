#pragma once
// The status mailbox: one slot that carries the video worker's texts to the
// video page's log. One producer (the worker) and one consumer (the page);
// the producer waits while the slot is full, so no text is lost and the
// worker runs at most one text ahead of the log.

#include <atomic>
#include <cstdint>
#include <string>

// Spin flag: 0 free, 1 taken. The slot text is touched only while it is held.
extern std::atomic<int32_t> g_lStatusLock;
// The slot holds a text the consumer has not taken yet. Set only by the
// producer and cleared only by the consumer, both while holding the flag;
// read without it.
extern std::atomic<uint8_t> g_bStatusFull;
extern std::string g_strStatusSlot;

// Producer side: waits (10 ms sleeps) while the slot is full, then fills it.
void PostStatusMessage(const std::string& text);
// Consumer side: takes the text in the slot, or gives the empty text at once
// without touching the spin flag when the slot is empty.
void TakeStatusMessage(std::string& text);

// Called after every post, on the producer's thread, so that a consumer
// waiting for news can wake; null (the default) calls nothing.
using StatusPostedSignal = void (*)();
void SetStatusPostedSignal(StatusPostedSignal signal);
