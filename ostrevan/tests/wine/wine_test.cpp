// Loads an x86-64 Ostrevan.dll the way the host does and calls it through its export
// table, under wine. Two modes:
//   doubles PATH: the DLL with the scripted platforms; checks the exports, worker-thread
//     callbacks, real BSTRs and whole, unmixed log lines reaching Pellimar.dll.
//   runtime PATH: the DLL with the Windows Runtime backend; a smoke test that asserts only
//     what holds whether or not wine implements a class.
// Prints one line per failed check and "N passed, N failed"; exits 1 on any failure.

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using SpeechCallback = void(__cdecl*)(unsigned char* audio, int length, const wchar_t* markers);
using OcrCallback = void(__cdecl*)(const wchar_t* json);

// The 18 decorated names the export table must hold, neither more nor fewer; testExportTable
// compares them as a set, so their order here does not matter, and it also resolves each one.
const char* const kExports[] = {
    "_ocSpeech_getCurrentVoiceId@4", "_ocSpeech_getCurrentVoiceLanguage@4", "_ocSpeech_getPitch@4",
    "_ocSpeech_getRate@4", "_ocSpeech_getVoices@4", "_ocSpeech_getVolume@4", "_ocSpeech_initialize@4",
    "_ocSpeech_setPitch@12", "_ocSpeech_setRate@12", "_ocSpeech_setVoice@8", "_ocSpeech_setVolume@12",
    "_ocSpeech_speak@8", "_ocSpeech_supportsProsodyOptions@0", "_ocSpeech_terminate@4", "_uwpOcr_getLanguages@0",
    "_uwpOcr_initialize@8", "_uwpOcr_recognize@16", "_uwpOcr_terminate@4",
};

// Running totals for the summary line in main; every check adds to exactly one of them.
int passed = 0;
int failed = 0;

// A pass is only counted; a failure is counted and also prints its description, which is the only
// output per check.
void check(bool ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL: %s\n", what);
    }
}

// Converts each wide code unit to a char on its own, which keeps the ASCII log lines readable when
// a failing line is printed.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The library's exports, found by name as the host finds them.
struct Library {
    // Null when the DLL or one of its dependencies fails to load; the constructor then resolves
    // nothing.
    HMODULE module = nullptr;
    int (__stdcall* supportsProsodyOptions)() = nullptr;
    void* (__stdcall* initialize)(SpeechCallback) = nullptr;
    void (__stdcall* terminate)(void*) = nullptr;
    void (__stdcall* speak)(void*, const wchar_t*) = nullptr;
    BSTR (__stdcall* getVoices)(void*) = nullptr;
    const wchar_t* (__stdcall* getCurrentVoiceId)(void*) = nullptr;
    void (__stdcall* setVoice)(void*, unsigned int) = nullptr;
    const wchar_t* (__stdcall* getCurrentVoiceLanguage)(void*) = nullptr;
    double (__stdcall* getPitch)(void*) = nullptr;
    void (__stdcall* setPitch)(void*, double) = nullptr;
    void* (__stdcall* ocrInitialize)(const wchar_t*, OcrCallback) = nullptr;
    void (__stdcall* ocrTerminate)(void*) = nullptr;
    void (__stdcall* recognize)(void*, const unsigned char*, unsigned int, unsigned int) = nullptr;
    BSTR (__stdcall* getLanguages)() = nullptr;

    // Resolves one export into a typed pointer. The cast goes through void* because GetProcAddress
    // returns a generic function pointer. A missing name becomes a failed check named after the
    // export and leaves the pointer null.
    template <typename Function>
    void find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        check(function != nullptr, name);
    }

    explicit Library(const char* path) {
        // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes Windows look for the DLL's
        // dependencies, such as Pellimar.dll, in the DLL's own directory first.
        module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        check(module != nullptr, "the DLL and its Pellimar.dll load");
        if (!module) return;
        find(supportsProsodyOptions, "_ocSpeech_supportsProsodyOptions@0");
        find(initialize, "_ocSpeech_initialize@4");
        find(terminate, "_ocSpeech_terminate@4");
        find(speak, "_ocSpeech_speak@8");
        find(getVoices, "_ocSpeech_getVoices@4");
        find(getCurrentVoiceId, "_ocSpeech_getCurrentVoiceId@4");
        find(setVoice, "_ocSpeech_setVoice@8");
        find(getCurrentVoiceLanguage, "_ocSpeech_getCurrentVoiceLanguage@4");
        find(getPitch, "_ocSpeech_getPitch@4");
        find(setPitch, "_ocSpeech_setPitch@12");
        find(ocrInitialize, "_uwpOcr_initialize@8");
        find(ocrTerminate, "_uwpOcr_terminate@4");
        find(recognize, "_uwpOcr_recognize@16");
        find(getLanguages, "_uwpOcr_getLanguages@0");
    }

    // Only the module and the last resolved export are tested here; any earlier missing export has
    // already been counted as a failure.
    bool complete() const { return module && getLanguages; }
};

// What the stand-in Pellimar.dll received.
struct HostLog {
    void (__cdecl* clear)() = nullptr;
    int (__cdecl* count)() = nullptr;
    int (__cdecl* copyLine)(int, wchar_t*, int) = nullptr;
    int (__cdecl* level)(int) = nullptr;
    int (__cdecl* overlapped)() = nullptr;

    HostLog() {
        // Takes the Pellimar.dll that loading Ostrevan.dll already brought in, without loading
        // another copy, so the lines read here are the ones the library's log calls recorded.
        const HMODULE pellimar = GetModuleHandleW(L"Pellimar.dll");
        // A generic lambda, so one body casts to each member's own pointer type.
        const auto resolve = [pellimar](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(GetProcAddress(pellimar, name)));
        };
        resolve(clear, "fakePellimar_clear");
        resolve(count, "fakePellimar_lineCount");
        resolve(copyLine, "fakePellimar_line");
        resolve(level, "fakePellimar_level");
        resolve(overlapped, "fakePellimar_overlapped");
        // All five names exist only in the test Pellimar.dll, so finding them shows that this is
        // the one the library loaded.
        check(clear && count && copyLine && level && overlapped, "the stand-in Pellimar.dll is the one loaded");
    }

    // Copies every recorded line; the 2048-wide buffer cuts each one to 2047 characters plus its
    // terminator. count() is asked again on each pass.
    std::vector<std::wstring> lines() const {
        std::vector<std::wstring> all;
        for (int i = 0; i < count(); ++i) {
            wchar_t buffer[2048];
            copyLine(i, buffer, 2048);
            all.emplace_back(buffer);
        }
        return all;
    }

    // The message part of a line: after "Thread …, source, function, line:\n", without the last "\n".
    static std::wstring message(const std::wstring& line) {
        // Example: "Thread 7, a.cpp, f, 3:\nhi\n" gives "hi". The text starts two characters past
        // ":\n", and the length leaves off the final character. A line without ":\n" gives an
        // empty result; when ":\n" ends the line, the length wraps to npos and the empty tail is
        // returned.
        const auto start = line.find(L":\n");
        return start == std::wstring::npos ? L"" : line.substr(start + 2, line.size() - start - 3);
    }

    // True when some line's message part equals text exactly; a prefix match, or text found in
    // another part of the line, does not count.
    bool logged(const std::wstring& text) const {
        for (const auto& line : lines()) {
            if (message(line) == text) return true;
        }
        return false;
    }
};

// One callback's arrival, signalled by an event.
struct Arrival {
    // Manual-reset and unsignalled at first: once a callback sets it, it stays set, so a later
    // wait returns at once and the fields show whatever the latest callback wrote.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD thread = 0;
    // -1 and the two true flags describe a callback that has not come yet.
    int length = -1;
    bool audioNull = true;
    bool markersNull = true;
    std::wstring text;

    bool wait(DWORD milliseconds) const { return WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0; }
};

// Globals, because the plain function-pointer callbacks carry no context argument.
Arrival speechArrival;
Arrival ocrArrival;

// Runs on the library's thread. The fields are written before SetEvent, so a test that has seen
// the event through wait reads them complete. A null markers pointer leaves the previous text in
// place.
void __cdecl onSpeech(unsigned char* audio, int length, const wchar_t* markers) {
    speechArrival.thread = GetCurrentThreadId();
    speechArrival.length = length;
    speechArrival.audioNull = audio == nullptr;
    speechArrival.markersNull = markers == nullptr;
    if (markers) speechArrival.text = markers;
    SetEvent(speechArrival.event);
}

// Same scheme for OCR; a null json pointer leaves text as it was.
void __cdecl onOcr(const wchar_t* json) {
    ocrArrival.thread = GetCurrentThreadId();
    if (json) ocrArrival.text = json;
    SetEvent(ocrArrival.event);
}

// Reads the export names straight from the loaded image's PE headers rather than through
// GetProcAddress, so any exports beyond the expected ones show up too. Each address is an offset
// from the module base. The directory's Name field is the DLL name recorded in the image, and it
// is checked to be Ostrevan.dll.
std::set<std::string> exportedNames(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    std::set<std::string> found;
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) found.insert(reinterpret_cast<const char*>(base + names[i]));
    const std::string dllName = reinterpret_cast<const char*>(base + directory->Name);
    check(dllName == "Ostrevan.dll", "the export directory names Ostrevan.dll");
    return found;
}

// Takes a BSTR from the library: it must be a real one, which SysStringLen measures and
// SysFreeString frees.
std::wstring takeString(BSTR string, const char* what) {
    // A null result is one failed check, named by what, and gives an empty text without freeing
    // anything.
    check(string != nullptr, what);
    if (!string) return L"";
    const std::wstring text(string, SysStringLen(string));
    // SysStringLen reads the length prefix, while wcslen stops at the first NUL; the two agree
    // only when the prefix matches a text with no embedded NUL.
    check(text.size() == std::wcslen(string), "the BSTR's length prefix matches its text");
    SysFreeString(string);
    return text;
}

void testExportTable(const Library& library) {
    // Comparing whole sets also catches exports beyond the 18.
    const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    check(exportedNames(library.module) == expected, "the export table holds exactly the 18 names");
    // Each name must also resolve through GetProcAddress; a name that does not fails under its own
    // name.
    for (const char* name : kExports) check(GetProcAddress(library.module, name) != nullptr, name);
}

// A token as the library writes it in a 64-bit build.
std::wstring tokenText(void* token) {
    // 16 hex digits plus the terminator. For example, a token at 0x1A2B is written
    // "0000000000001A2B", in upper case and padded with zeros.
    wchar_t text[17];
    std::swprintf(text, 17, L"%016llX", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(token)));
    return text;
}

// A callback that holds the state lock's shared side until the test lets it go.
HANDLE callbackEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
HANDLE callbackMayReturn = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// Signals that it has started, then stays inside the callback until the test sets
// callbackMayReturn, or for at most 10 s.
void __cdecl onSpeechSlowly(unsigned char*, int, const wchar_t*) {
    SetEvent(callbackEntered);
    WaitForSingleObject(callbackMayReturn, 10000);
}

// The state lock on the Windows threads library: terminate gives up after 3 s while a
// callback runs, and the token stays valid.
void testTerminateDuringACallback(const Library& library) {
    HostLog log;
    void* token = library.initialize(onSpeechSlowly);
    // speak starts the callback on a library thread; the wait below makes sure the callback is
    // inside before terminate is called.
    library.speak(token, L"<speak>slow</speak>");
    check(WaitForSingleObject(callbackEntered, 5000) == WAIT_OBJECT_0, "the slow callback starts");
    // Cleared after the callback has started, so only lines from the terminate call below are
    // searched.
    log.clear();
    const ULONGLONG started = GetTickCount64();
    library.terminate(token);
    const ULONGLONG waited = GetTickCount64() - started;
    SetEvent(callbackMayReturn);
    // callbackMayReturn is set only after the measurement, so the callback is running for the
    // whole terminate call. The 2900 to 6000 ms window allows for tick granularity below the 3 s
    // limit and for scheduling above it.
    check(waited >= 2900 && waited < 6000, "terminate waits about 3 s for the running callback");
    check(log.logged(L"Unable to lock after timeout: ocSpeech_terminate, token: " + tokenText(token)),
          "terminate writes its timeout line");
    log.clear();
    // No log line from getPitch means the library still accepts the token after the terminate that
    // timed out.
    library.getPitch(token);
    check(log.count() == 0, "the token stays valid");
    // The callback has been released, so this terminate can take the lock once the callback
    // returns, and it must log "Terminating".
    library.terminate(token);
    check(log.logged(L"Terminating"), "terminate succeeds once the callback has returned");
}

void testWithDoubles(const Library& library) {
    HostLog log;
    // The host thread's id, so the test can show that callbacks arrive on some other thread.
    const DWORD host = GetCurrentThreadId();

    void* token = library.initialize(onSpeech);
    check(token != nullptr, "initialize gives a token");
    // The voices text must come back as a BSTR holding exactly the scripted text; takeString also
    // frees it.
    check(takeString(library.getVoices(token), "getVoices allocates") ==
              L"voice-1:en-US:First|voice|2:de-DE:Second: deutsch",
          "getVoices lists the scripted voices");
    // Even with no token, getVoices must hand back an allocated, empty BSTR rather than null.
    check(takeString(library.getVoices(nullptr), "getVoices allocates on failure").empty(),
          "getVoices on no token is empty");
    check(takeString(library.getLanguages(), "getLanguages allocates") == L"en-US;de-DE;",
          "getLanguages lists the scripted languages");
    // Position 1 is the second voice in the list above, whose id is "voice|2".
    library.setVoice(token, 1);
    check(std::wstring(library.getCurrentVoiceId(token)) == L"voice|2", "setVoice chooses by position");
    // 1.25 is exact in binary, so == can compare the round trip without any rounding doubt.
    library.setPitch(token, 1.25);
    check(library.getPitch(token) == 1.25, "a double passes both ways");

    const wchar_t ssml[] = L"<speak>wine</speak>";
    library.speak(token, ssml);
    check(speechArrival.wait(5000), "the speech callback comes");
    check(speechArrival.thread != 0 && speechArrival.thread != host, "the speech callback comes on another thread");
    // The expected length is the SSML's size in bytes without its terminator: 20 wchar_t of 2
    // bytes each make 40, less 2, so 38.
    check(speechArrival.length == static_cast<int>(sizeof(ssml) - sizeof(wchar_t)), "the whole audio arrives");
    check(!speechArrival.audioNull && !speechArrival.markersNull && speechArrival.text.empty(),
          "audio without bookmarks comes with an empty markers text");

    // 3 pixels wide and 2 high at 4 bytes each, so 24 zero bytes; the expected JSON repeats width
    // 3 and height 2.
    const unsigned char pixels[3 * 2 * 4] = {};
    void* recogniser = library.ocrInitialize(L"en-US", onOcr);
    check(recogniser != nullptr, "uwpOcr_initialize gives a handle");
    library.recognize(recogniser, pixels, 3, 2);
    check(ocrArrival.wait(5000), "the OCR callback comes");
    check(ocrArrival.thread != 0 && ocrArrival.thread != host, "the OCR callback comes on another thread");
    check(ocrArrival.text == L"[[{\"x\":0,\"y\":0,\"width\":3,\"height\":2,\"text\":\"3x2\"}]]",
          "the recognition arrives as JSON");
    library.ocrTerminate(recogniser);

    // Several threads logging on one side at once.
    log.clear();
    // Four threads each make 10 failing getPitch calls, 40 error lines in all. writers collects
    // the thread ids under its own mutex so each line's thread can be matched.
    std::vector<std::thread> threads;
    std::set<DWORD> writers;
    std::mutex writersMutex;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            {
                std::lock_guard lock(writersMutex);
                writers.insert(GetCurrentThreadId());
            }
            for (int i = 0; i < 10; ++i) library.getPitch(nullptr);
        });
    }
    // Joined before the log is read, so all 40 lines are in.
    for (auto& thread : threads) thread.join();
    const auto lines = log.lines();
    check(lines.size() == 40, "one host call per line");
    // The test Pellimar.dll sets this flag whenever two logMessage calls overlap, so it stays
    // clear only if the library writes one line at a time.
    check(!log.overlapped(), "lines of one side reach the host one at a time");
    bool whole = true;
    for (const auto& line : lines) {
        unsigned long thread = 0;
        int number = 0;
        wchar_t source[512] = {};
        // Parses the header "Thread <id>, <source>, ocSpeech_getPitch, <line>:\n". The scanset
        // takes the source up to the next comma, at most 511 characters, and all three fields must
        // convert.
        const bool parsed = std::swscanf(line.c_str(), L"Thread %lu, %511l[^,], ocSpeech_getPitch, %d:\n", &thread,
                                         source, &number) == 3;
        // Once whole turns false it stays false, so every line after the first bad one is printed
        // too.
        whole = whole && parsed && writers.count(thread) == 1 && HostLog::message(line) == L"ocSpeech_getPitch error" &&
                std::wstring(source).ends_with(L"oneCoreSpeech.cpp");
        if (!whole) std::printf("  line: %s\n", narrow(line).c_str());
    }
    check(whole, "every line is whole and names the thread that logged it");
    // Only the first line's level is checked.
    check(log.level(0) == 40, "errors are logged at level 40");

    log.clear();
    library.terminate(token);
    // Matched against the whole message part, so the token must appear exactly in the 16-digit
    // form that tokenText builds.
    check(log.logged(L"ocSpeech_terminate, token: " + tokenText(token)),
          "the token is written with 16 hex digits in a 64-bit build");
    check(log.level(0) == 20, "information is logged at level 20");
}

// Every check here holds whether or not a runtime class works: results are checked only for their
// range, for being non-null, or for some reaction.
void testWithRuntime(const Library& library) {
    HostLog log;
    const DWORD host = GetCurrentThreadId();
    const int prosody = library.supportsProsodyOptions();
    check(prosody == 0 || prosody == 1, "supportsProsodyOptions answers 0 or 1");

    // The token may be null. The getters below are called anyway and need only return non-null,
    // while speak and terminate run only with a token.
    void* token = library.initialize(onSpeech);
    takeString(library.getVoices(token), "getVoices allocates");
    check(library.getCurrentVoiceId(token) != nullptr, "getCurrentVoiceId never gives NULL");
    check(library.getCurrentVoiceLanguage(token) != nullptr, "getCurrentVoiceLanguage never gives NULL");
    library.getPitch(token);
    if (token) {
        log.clear();
        library.speak(token, L"<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' "
                             L"xml:lang='en-US'>Hello<mark name='end'/></speak>");
        const bool called = speechArrival.wait(10000);
        // Either outcome counts: a callback within 10 s, or at least one log line written since
        // the clear.
        check(called || log.count() > 0, "speak ends in a callback or an error line");
        if (called) check(speechArrival.thread != host, "the speech callback comes on another thread");
        library.terminate(token);
    }

    log.clear();
    // With no token, getPitch must both return 0.0 and log its error line.
    check(library.getPitch(nullptr) == 0.0 && log.logged(L"ocSpeech_getPitch error"),
          "a refused token gives 0.0 and its error line");
    // The results are dropped; takeString still checks that each one is a real BSTR and frees it.
    takeString(library.getVoices(nullptr), "getVoices allocates on failure");
    takeString(library.getLanguages(), "getLanguages allocates");

    void* recogniser = library.ocrInitialize(L"en-US", onOcr);
    // Recognition is tried only when the runtime gave a recogniser, with 8 by 8 zero pixels at 4
    // bytes each.
    if (recogniser) {
        const unsigned char pixels[8 * 8 * 4] = {};
        library.recognize(recogniser, pixels, 8, 8);
        check(ocrArrival.wait(10000), "a recognition calls back");
        library.ocrTerminate(recogniser);
    }
    log.clear();
    // Called with a null handle and null pixels; only the error line is checked.
    library.recognize(nullptr, nullptr, 1, 1);
    check(log.logged(L"uwpOcr_recognize error: NULL handle"), "recognize without a handle writes its line");
}

}  // namespace

// Exits with 2 on wrong arguments, 1 when any check failed, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: ostrevan_wine_test doubles|runtime PATH\\Ostrevan.dll\n");
        return 2;
    }
    const std::string mode = argv[1];
    const Library library(argv[2]);
    // Without the module and its last export, no test runs; the summary still reports the load
    // failures.
    if (library.complete()) {
        testExportTable(library);
        // Any mode other than "doubles" runs the runtime tests. The terminate test comes after
        // testWithDoubles, which has already terminated its own token.
        if (mode == "doubles") {
            testWithDoubles(library);
            testTerminateDuringACallback(library);
        } else {
            testWithRuntime(library);
        }
    }
    std::printf("%s: %d passed, %d failed\n", mode.c_str(), passed, failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}
