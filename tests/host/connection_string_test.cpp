/*
 * Feeds connection strings to ParseConnectionString and checks the settings it returns or the
 * message of the exception it throws. Accepted and refused texts are kept in tables, followed by a
 * test for overlong input.
 */
#include "portable/connection_string.h"

#include <gtest/gtest.h>

TEST(ConnectionString, AcceptedForms) {
    struct Row {
        const char* text;
        unsigned port;
        const char* portName;
    };
    const Row rows[] = {
        {"PROTOCOL=SERIAL1;PORT=COM3;SPEED=115200", 3, "COM3"},
        {"PROTOCOL=SERIAL1;PORT=COM255;SPEED=115200", 255, "COM255"},
        {"PROTOCOL=SERIAL1;PORT=COM1", 1, "COM1"},
        {"port=com12; protocol = serial1 ;speed=115200;", 12, "COM12"},
    };
    // The third row has no SPEED and still expects 115200, so that is the default. The fourth
    // shows that key and value case, blanks around them, item order and a final semicolon do not
    // matter, and that the port name comes back in capitals.
    for (const Row& row : rows) {
        const ConnectionSettings settings = ParseConnectionString(row.text);
        EXPECT_EQ(settings.port, row.port) << row.text;
        EXPECT_EQ(settings.portName, row.portName) << row.text;
        EXPECT_EQ(settings.speed, 115200u) << row.text;
    }
}

TEST(ConnectionString, RefusedFormsSayWhy) {
    struct Row {
        const char* text;
        // A fragment the message has to contain, not the whole message.
        const char* reason;
    };
    // The port rows mark the edges of the range 1 to 255: COM0 and COM256 are refused, and so is
    // COM03 with its leading zero. An empty item in the middle is an error, unlike the final
    // semicolon accepted above. The last row expects a control character to be quoted as a
    // question mark.
    const Row rows[] = {
        {"", "PROTOCOL is missing"},
        {"PORT=COM3", "PROTOCOL is missing"},
        {"PROTOCOL=SERIAL1", "PORT is missing"},
        {"PROTOCOL=TCPIP;PORT=COM3", "unknown protocol \"TCPIP\""},
        {"PROTOCOL=SERIAL2;PORT=COM3", "unknown protocol \"SERIAL2\""},
        {"PROTOCOL=SERIAL1;PORT=COM0", "port \"COM0\" is not a serial port"},
        {"PROTOCOL=SERIAL1;PORT=COM256", "port \"COM256\" is not a serial port"},
        {"PROTOCOL=SERIAL1;PORT=COM03", "port \"COM03\""},
        {"PROTOCOL=SERIAL1;PORT=LPT1", "port \"LPT1\""},
        {"PROTOCOL=SERIAL1;PORT=\\\\.\\PhysicalDrive0", "is not a serial port"},
        {"PROTOCOL=SERIAL1;PORT=COM3 X", "port \"COM3 X\""},
        {"PROTOCOL=SERIAL1;PORT=COM3;SPEED=9600", "speed \"9600\" is not supported"},
        {"PROTOCOL=SERIAL1;PORT=COM3;SPEED=fast", "speed \"fast\""},
        {"PROTOCOL=SERIAL1;PORT=COM3;PORT=COM4", "PORT is given twice"},
        {"PROTOCOL=SERIAL1;PORT=COM3;PARITY=NONE", "unknown key \"PARITY\""},
        {"PROTOCOL=SERIAL1;;PORT=COM3", "empty item"},
        {"PROTOCOL=SERIAL1;PORT", "\"PORT\" is not of the form KEY=value"},
        {"PROTOCOL=;PORT=COM3", "PROTOCOL has no value"},
        {"PROTOCOL=SERIAL1;PORT=COM\x01", "port \"COM?\""},
    };
    for (const Row& row : rows) {
        try {
            ParseConnectionString(row.text);
            // Reached only when the parser returned without throwing.
            ADD_FAILURE() << "accepted: " << row.text;
        } catch (const ConnectionStringError& error) {
            const std::string message = error.what();
            // rfind with position 0 can match at the very start alone, so this tests for a prefix.
            EXPECT_EQ(message.rfind("Invalid connection string: ", 0), 0u) << message;
            EXPECT_NE(message.find(row.reason), std::string::npos) << row.text << " -> " << message;
        }
    }
}

TEST(ConnectionString, OverlongTextIsRefusedAndQuotesAreCut) {
    // The 27 characters before the blanks form a complete setting, which makes 327 in all.
    EXPECT_THROW(ParseConnectionString("PROTOCOL=SERIAL1;PORT=COM3;" + std::string(300, ' ')),
                 ConnectionStringError);
    try {
        ParseConnectionString("PROTOCOL=" + std::string(100, 'X') + ";PORT=COM3");
        ADD_FAILURE();
    } catch (const ConnectionStringError& error) {
        // Of the 100 X characters the message may quote 40, followed by three dots and the closing
        // quote.
        EXPECT_NE(std::string(error.what()).find(std::string(40, 'X') + "...\""),
                  std::string::npos);
        // Bounds the whole message, so the long value cannot slip in elsewhere.
        EXPECT_LT(std::string(error.what()).size(), 120u);
    }
}
