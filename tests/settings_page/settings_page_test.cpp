// The settings page in the real program: it starts from a folder of its own
// holding the real engine library, a stand-in or nothing; the test walks from
// the welcome page to the settings page and watches the message boxes and
// how the process ends.
#include "app/upgrade_log.h"
#include "tests/win/support/closed_classes_key.h"
#include "tests/win/support/gui_driver.h"
#include "tests/win/support/program_process.h"
#include "tests/win/support/upgrade_log_folder.h"
#include "tests/win/support/windows_path.h"

#include "res/resource.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>
#include <vector>

namespace {

const char kEngineLibrary[] = "CGProbe 5.7.0.1.dll";
// Relative to a classes root: RegisteredServer() reads it below HKEY_CLASSES_ROOT, and the rights
// tests pass the same text to ClosedClassesKey with the machine's or the user's hive.
const char kEngineClassKey[] = "CLSID\\{5BE8932E-CAC6-498E-9A70-4696E6CFF946}";
const char kSettingsTitle[] = "Write Down Your Settings";
// Just the beginning of the body text; ShowsSettings() compares it as a prefix, so the rest may
// change.
const char kSettingsBodyStart[] = "During the upgrade process";
const char kFailed[] = "Failed to register necessary dlls.";
constexpr int kPaneId = 0xE900;

// These three paths are filled by main() before the tests run, because SetUp() already needs the
// engine and the program.
std::string g_program;  // QV_Upgrader.exe as built
std::string g_engine;   // the engine library as built
std::string g_fixtures; // folder of the stand-in libraries

bool FileExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An empty folder under the temporary folder, removed with its files.
class Folder {
public:
    Folder() {
        char base[MAX_PATH] = "";
        ::GetTempPathA(MAX_PATH, base);
        // CreateDirectoryA fails on a name that exists, so the number goes up until one is free.
        // The two folders of one test are often made within the same tick and still get different
        // names: if 5000 is taken, the next try is 5001.
        for (unsigned n = ::GetTickCount();; ++n) {
            m_path = std::string(base) + "qv-settings-" + std::to_string(n);
            if (::CreateDirectoryA(m_path.c_str(), nullptr)) {
                break;
            }
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // The search also returns "." and "..", on which DeleteFileA fails harmlessly. Subfolders are
    // not descended into, and RemoveDirectoryA removes the folder only if it is empty by then.
    ~Folder() {
        WIN32_FIND_DATAA found;
        HANDLE search = ::FindFirstFileA((m_path + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                ::DeleteFileA((m_path + "\\" + found.cFileName).c_str());
            } while (::FindNextFileA(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryA(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }
    // Overwrites a file of that name. The assertion leaves just this function when the copy fails;
    // the calling test is marked failed but runs on.
    void Copy(const std::string& from, const char* name) const {
        ASSERT_TRUE(::CopyFileA(from.c_str(), (m_path + "\\" + name).c_str(), FALSE)) << from;
    }

private:
    std::string m_path;
};

// Runs a registration export inside the test's own process, without the program. E_FAIL stands for
// a library that does not load as well as for an absent export, so callers comparing with S_OK
// catch both.
HRESULT CallEngineExport(const std::string& library, const char* name) {
    HMODULE module = ::LoadLibraryA(library.c_str());
    if (module == nullptr) {
        return E_FAIL;
    }
    const auto function = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(::GetProcAddress(module, name)));
    // The call has to come before FreeLibrary, which may unmap the function's code.
    const HRESULT hr = function != nullptr ? function() : E_FAIL;
    ::FreeLibrary(module);
    return hr;
}

// The server that the classes under `root`\`classes` name for the engine;
// "(none)" without one.
std::string ServerNamedIn(HKEY root, const std::string& classes) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, (classes + kEngineClassKey + "\\InprocServer32").c_str(), 0,
                        KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return "(none)";
    }
    char value[MAX_PATH * 2] = {};
    DWORD size = sizeof(value) - 1;
    const LONG result =
        ::RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS ? value : "(none)";
}

// The server HKEY_CLASSES_ROOT names for the engine.
std::string RegisteredServer() {
    return ServerNamedIn(HKEY_CLASSES_ROOT, "");
}

// The server the user's own classes name for the engine.
std::string UserRegisteredServer() {
    return ServerNamedIn(HKEY_CURRENT_USER, "Software\\Classes\\");
}

// For comparing Windows paths, whose case does not matter. The cast to unsigned char is needed
// because tolower is undefined for negative values, which plain char can hold.
std::string Lower(std::string text) {
    for (char& c : text) {
        c = char(::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The log of the one run since EmptyLogFolder().
std::string LogOfTheRun() {
    const std::vector<std::string> files = FilesInLogFolder();
    // Any other number means that EmptyLogFolder() was not called before the run, or that the run
    // wrote no log or several, so there is no telling which file to read.
    if (files.size() != 1) {
        ADD_FAILURE() << files.size() << " logs";
        return std::string();
    }
    return ReadWholeFile(CUpgradeLog::Folder() + "\\" + files[0]);
}

// Asks COM itself instead of reading keys: the ProgID must resolve and the class must really
// start. The calling thread must have COM initialised, which SetUp() does.
bool EngineCreatable() {
    CLSID clsid;
    IUnknown* engine = nullptr;
    if (FAILED(::CLSIDFromProgID(L"CGProbe.GProbeEngine", &clsid)) ||
        FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                                  reinterpret_cast<void**>(&engine)))) {
        return false;
    }
    engine->Release();
    return true;
}

// What one run showed. The exit code keeps STILL_ACTIVE when the program did not start or did not
// end, so a test expecting 0 fails then as well.
struct RunResult {
    bool settingsShown = false;
    bool settingsShownAgain = false;
    std::vector<MessageBoxWatcher::Seen> boxes;
    DWORD exitCode = STILL_ACTIVE;
};

class Program : public ProgramProcess {
public:
    Program(const std::string& folder, const std::string& currentDirectory)
        : ProgramProcess(folder + "\\QV_Upgrader.exe", currentDirectory) {
        if (Started()) {
            m_watcher.WatchProcess(Id());
        }
    }

    std::vector<MessageBoxWatcher::Seen> Boxes() const { return m_watcher.Boxes(); }

    HWND Page() const { return ::GetDlgItem(Frame(), kPaneId); }
    // The settings page once it has run its start: the body text is only
    // set after the engine check.
    bool ShowsSettings() const {
        HWND page = Page();
        return WindowText(::GetDlgItem(page, IDC_TITLE)) == kSettingsTitle &&
               WindowText(::GetDlgItem(page, IDC_BODY)).rfind(kSettingsBodyStart, 0) == 0;
    }
    // Another page than `old`, ready for a click on Continue.
    bool ShowsAnotherPage(HWND old) const {
        HWND page = Page();
        HWND button = ::GetDlgItem(page, IDC_CONTINUE);
        return page != nullptr && page != old && button != nullptr && ::IsWindowEnabled(button);
    }
    void Click(int controlId) const {
        HWND page = Page();
        ::PostMessageA(page, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(page, controlId)));
    }
    // Waits until `done` holds or the program ended or the time is up.
    template <typename Predicate> bool WaitFor(Predicate done, DWORD milliseconds) const {
        for (DWORD waited = 0; waited < milliseconds; waited += 50) {
            if (done()) {
                return true;
            }
            if (Ended(50)) {
                return done();
            }
        }
        return false;
    }

private:
    MessageBoxWatcher m_watcher;
};

// Starts the program from `folder` in `currentDirectory`, clicks Continue on
// the welcome page and, when the settings page shows, Back and Continue once
// more; then closes the program.
RunResult RunToSettings(const std::string& folder, const std::string& currentDirectory) {
    RunResult result;
    Program program(folder, currentDirectory);
    if (!program.Started()) {
        ADD_FAILURE() << "cannot start the program in " << folder;
        return result;
    }
    if (!program.WaitFor([&] { return program.Frame() != nullptr; }, 20000)) {
        ADD_FAILURE() << "the program showed no window";
        return result;
    }
    program.Click(IDC_CONTINUE);
    // When registration fails the program ends by itself, so this wait returns early instead of
    // using up its 15 seconds.
    result.settingsShown = program.WaitFor([&] { return program.ShowsSettings(); }, 15000);
    if (result.settingsShown) {
        HWND settings = program.Page();
        program.Click(IDC_BACK);
        if (!program.WaitFor([&] { return program.ShowsAnotherPage(settings); }, 10000)) {
            ADD_FAILURE() << "Back did not leave the settings page";
        }
        program.Click(IDC_CONTINUE);
        result.settingsShownAgain = program.WaitFor([&] { return program.ShowsSettings(); }, 15000);
        // Taken before WM_CLOSE, so a box that closing might bring up is not counted among those
        // of the settings page.
        result.boxes = program.Boxes();
        ::PostMessageA(program.Frame(), WM_CLOSE, 0, 0);
    }
    // After the settings page this waits for the answer to WM_CLOSE. Without it no close message
    // was sent, and the program has to end on its own.
    if (!program.Ended(20000)) {
        ADD_FAILURE() << "the program did not end";
        return result;
    }
    // On the failing path the boxes are read once the process is gone, so the last one is
    // included.
    if (!result.settingsShown) {
        result.boxes = program.Boxes();
    }
    result.exitCode = program.ExitCode();
    return result;
}

// Reduces the boxes to their texts for comparison and checks each caption on the way, trailing
// space included.
std::vector<std::string> Texts(const std::vector<MessageBoxWatcher::Seen>& boxes) {
    std::vector<std::string> texts;
    for (const MessageBoxWatcher::Seen& box : boxes) {
        texts.push_back(box.text);
        EXPECT_EQ(box.caption, "Quorvane ") << box.text;
    }
    return texts;
}

// Every test starts with the engine unregistered and the program alone in its folder; what lies
// beside it is up to the test. The working directory is a second, empty folder, so a library found
// there can be told from one beside the program.
class SettingsPageTest : public testing::Test {
protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        ASSERT_EQ(CallEngineExport(g_engine, "DllUnregisterServer"), S_OK);
        // Guards against an engine that can still be created after unregistering, which would let
        // the registration tests pass without the program doing anything.
        ASSERT_FALSE(EngineCreatable());
        program_.Copy(g_program, "QV_Upgrader.exe");
    }
    void TearDown() override { ::CoUninitialize(); }

    Folder program_;
    Folder current_;
};

TEST_F(SettingsPageTest, RegistersTheEngineBesideTheProgramSilently) {
    program_.Copy(g_engine, kEngineLibrary);
    const RunResult run = RunToSettings(program_.Path(), current_.Path());
    EXPECT_TRUE(run.settingsShown);
    EXPECT_TRUE(run.settingsShownAgain);
    EXPECT_TRUE(Texts(run.boxes).empty());
    EXPECT_TRUE(EngineCreatable());
    // Leaves the machine without a registration that points into the folder about to be deleted.
    EXPECT_EQ(CallEngineExport(g_engine, "DllUnregisterServer"), S_OK);
}

// The engine beside the program, registered already (by a path in other
// letters' case), is not registered again; the log names both libraries.
TEST_F(SettingsPageTest, TheEngineBesideTheProgramIsNotRegisteredAgain) {
    program_.Copy(g_engine, kEngineLibrary);
    const std::string beside = program_.Path() + "\\" + kEngineLibrary;
    ASSERT_EQ(CallEngineExport(Lower(beside), "DllRegisterServer"), S_OK);
    // Confirms that the lower-case spelling really reached the registry; otherwise the run would
    // not test the comparison of paths at all.
    ASSERT_EQ(RegisteredServer(), Lower(beside));
    // Must come directly before the run, because LogOfTheRun() accepts exactly one file.
    EmptyLogFolder();
    const RunResult run = RunToSettings(program_.Path(), current_.Path());
    EXPECT_TRUE(run.settingsShown);
    EXPECT_TRUE(run.settingsShownAgain);
    EXPECT_TRUE(Texts(run.boxes).empty());
    const std::string log = LogOfTheRun();
    ExpectLinesInOrder(log,
                       {"Video engine: registered",
                        "Video engine file: " + RegexEscaped(beside) + ", version 5\\.7\\.0\\.1",
                        "Loader file: " + RegexEscaped(program_.Path()) +
                            "\\\\QV_MCULoader\\.dll cannot be found"});
    // This phrase is what the log carries when another library is replaced, as the next test
    // expects, so its absence shows that the registration was left alone.
    EXPECT_EQ(log.find("registering it"), std::string::npos) << log;
    EXPECT_EQ(CallEngineExport(g_engine, "DllUnregisterServer"), S_OK);
}

// An engine registered from another folder (an older copy of the package)
// gives way to the one beside the program.
TEST_F(SettingsPageTest, AnEngineRegisteredFromElsewhereGivesWayToTheOneBesideTheProgram) {
    ASSERT_EQ(CallEngineExport(g_engine, "DllRegisterServer"), S_OK);
    ASSERT_TRUE(EngineCreatable());
    program_.Copy(g_engine, kEngineLibrary);
    const std::string beside = program_.Path() + "\\" + kEngineLibrary;
    EmptyLogFolder();
    const RunResult run = RunToSettings(program_.Path(), current_.Path());
    EXPECT_TRUE(run.settingsShown);
    EXPECT_TRUE(run.settingsShownAgain);
    EXPECT_TRUE(Texts(run.boxes).empty());
    EXPECT_EQ(Lower(RegisteredServer()), Lower(beside));
    EXPECT_TRUE(EngineCreatable());
    ExpectLinesInOrder(
        LogOfTheRun(),
        {"Video engine: .* is registered, not " + RegexEscaped(beside) + "; registering it",
         "Video engine registration: DllRegisterServer returned 0 \\(0x00000000\\)",
         "Video engine file: " + RegexEscaped(beside) + ", version 5\\.7\\.0\\.1"});
    EXPECT_EQ(CallEngineExport(g_engine, "DllUnregisterServer"), S_OK);
}

TEST_F(SettingsPageTest, FailedRegistrationsTellWhyAndEndTheProgram) {
    struct Row {
        const char* fixture; // copied beside the program as the engine; none when null
        const char* reason;
    };
    // The texts are compared character for character, trailing spaces included. -2147024891 is the
    // HRESULT 0x80070005, access denied, printed as a signed number: 2147942405 - 4294967296.
    const Row rows[] = {
        {nullptr, "Unable to load library"},
        {"fixture_no_export.dll",
         "Unrecognized version of CGProbe.dll\nPlease reinstall the appliation."},
        {"fixture_access_denied.dll", "Restricted User, Error Code -2147024891(80070005) "},
        {"fixture_typelib.dll", "SELFREG_E_TYPELIB "},
        {"fixture_class.dll", "SELFREG_E_CLASS "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture != nullptr ? row.fixture : "no library");
        ::DeleteFileA((program_.Path() + "\\" + kEngineLibrary).c_str());
        // The library of the previous row is already deleted here, so a null fixture leaves the
        // program with no engine beside it.
        if (row.fixture != nullptr) {
            program_.Copy(g_fixtures + "\\" + row.fixture, kEngineLibrary);
        }
        const RunResult run = RunToSettings(program_.Path(), current_.Path());
        EXPECT_FALSE(run.settingsShown);
        // The order matters: first the reason, then the general failure message.
        EXPECT_EQ(Texts(run.boxes), (std::vector<std::string>{row.reason, kFailed}));
        // Zero shows that the program ended by itself; a killed or still running one would give 99
        // or STILL_ACTIVE.
        EXPECT_EQ(run.exitCode, 0u);
    }
}

// A registration that answers success while the engine still cannot be
// created (a registry that refused some of its writes): the program ends
// here, before anything is written to the unit, as after a failed one.
TEST_F(SettingsPageTest, ARegistrationThatOnlySeemsToWorkEndsTheProgram) {
    program_.Copy(g_fixtures + "\\fixture_registers_nothing.dll", kEngineLibrary);
    EmptyLogFolder();
    const RunResult run = RunToSettings(program_.Path(), current_.Path());
    EXPECT_FALSE(run.settingsShown);
    EXPECT_EQ(Texts(run.boxes), (std::vector<std::string>{kFailed}));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(EngineCreatable());
    ExpectLinesInOrder(LogOfTheRun(),
                       {"Video engine registration: DllRegisterServer returned 0 \\(0x00000000\\)",
                        "Video engine: still not the one beside the program after registering it; "
                        "registered: none",
                        "QV Upgrader ended: the video engine could not be registered"});
}

// A user who may not write the machine's classes: the engine registers
// itself in the user's own classes and the page goes on where COM then
// creates it; when those cannot be written either the program ends, with
// the Restricted User message.
TEST_F(SettingsPageTest, AUserWithoutRightsToTheMachinesClassesGoesOnWhereTheEngineCanBeCreated) {
    program_.Copy(g_engine, kEngineLibrary);
    {
        ClosedClassesKey machine(HKEY_LOCAL_MACHINE, kEngineClassKey);
        ASSERT_TRUE(machine.Closed());
        const RunResult run = RunToSettings(program_.Path(), current_.Path());
        EXPECT_EQ(Lower(UserRegisteredServer()), Lower(program_.Path() + "\\" + kEngineLibrary));
        // Where COM creates objects from the user's own classes (Windows),
        // the page goes on. Where it reads the machine's classes alone
        // (Wine), the engine still cannot be created, and the program ends
        // here rather than on the video page after three images.
        if (EngineCreatable()) {
            EXPECT_TRUE(run.settingsShown);
            EXPECT_TRUE(run.settingsShownAgain);
            EXPECT_TRUE(Texts(run.boxes).empty());
        } else {
            EXPECT_FALSE(run.settingsShown);
            EXPECT_EQ(Texts(run.boxes), (std::vector<std::string>{kFailed}));
            EXPECT_EQ(run.exitCode, 0u);
        }
    }
    EXPECT_EQ(CallEngineExport(g_engine, "DllUnregisterServer"), S_OK);
    {
        ClosedClassesKey machine(HKEY_LOCAL_MACHINE, kEngineClassKey);
        ClosedClassesKey user(HKEY_CURRENT_USER, kEngineClassKey);
        ASSERT_TRUE(machine.Closed());
        ASSERT_TRUE(user.Closed());
        const RunResult run = RunToSettings(program_.Path(), current_.Path());
        EXPECT_FALSE(run.settingsShown);
        EXPECT_EQ(Texts(run.boxes),
                  (std::vector<std::string>{"Restricted User, Error Code -2147024891(80070005) ",
                                            kFailed}));
        EXPECT_EQ(run.exitCode, 0u);
    }
    EXPECT_EQ(CallEngineExport(g_engine, "DllUnregisterServer"), S_OK);
}

// The engine's classes are written but its type library is refused: the
// registration is undone, so the next start tries again instead of finding
// a half-registered engine.
TEST_F(SettingsPageTest, ARefusedTypeLibraryIsReportedAtEveryStart) {
    program_.Copy(g_engine, kEngineLibrary);
    const std::string typeLib = "TypeLib\\{7AF17B80-2C0C-4769-BC7C-4660879B0D84}";
    {
        // Just the version key of the type library is closed; the class keys stay writable, so the
        // registration gets partway before it fails.
        ClosedClassesKey closed(HKEY_LOCAL_MACHINE, typeLib + "\\5.7");
        ASSERT_TRUE(closed.Closed());
        // The second start is the real check: had the first left the classes behind, the engine
        // could pass for registered and no box would appear.
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const RunResult run = RunToSettings(program_.Path(), current_.Path());
            EXPECT_FALSE(run.settingsShown);
            EXPECT_EQ(Texts(run.boxes), (std::vector<std::string>{"SELFREG_E_TYPELIB ", kFailed}));
            EXPECT_EQ(run.exitCode, 0u);
        }
    }
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\Classes\\" + typeLib).c_str());
}

// The library lies in the working directory and nowhere beside the program, so the expected
// message is the one for a missing library. The marker file catches a load that happened even
// though the message is right.
TEST_F(SettingsPageTest, ALibraryPlantedInTheCurrentDirectoryIsNeverLoaded) {
    current_.Copy(g_fixtures + "\\fixture_planted.dll", kEngineLibrary);
    const RunResult run = RunToSettings(program_.Path(), current_.Path());
    EXPECT_FALSE(run.settingsShown);
    EXPECT_EQ(Texts(run.boxes), (std::vector<std::string>{"Unable to load library", kFailed}));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(FileExists(current_.Path() + "\\loaded.txt"));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own options from argv, so the count covers the
    // program name and the three paths.
    if (argc < 4) {
        fprintf(stderr, "usage: settings_page_tests QV_Upgrader.exe ENGINE_DLL FIXTURE_FOLDER\n");
        return 2;
    }
    g_program = WindowsPath(argv[1]);
    g_engine = WindowsPath(argv[2]);
    g_fixtures = WindowsPath(argv[3]);
    return RUN_ALL_TESTS();
}
