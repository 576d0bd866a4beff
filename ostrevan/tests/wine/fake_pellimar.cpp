// Stand-in for the host's Pellimar.dll: keeps every line it is given and notes whether
// two calls were ever in progress at once.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Line {
    int level;
    std::wstring text;
};

std::mutex mutex;
std::vector<Line> lines;
std::atomic<int> writing{0};
std::atomic<bool> overlapped{false};

}  // namespace

extern "C" {

void __cdecl logMessage(int level, const wchar_t* message) {
    if (writing.fetch_add(1) > 0) overlapped = true;
    // A moment inside the call gives an unserialised writer the chance to overlap.
    Sleep(1);
    {
        std::lock_guard lock(mutex);
        lines.push_back({level, message});
    }
    writing.fetch_sub(1);
}

void __cdecl fakePellimar_clear() {
    std::lock_guard lock(mutex);
    lines.clear();
    overlapped = false;
}

int __cdecl fakePellimar_lineCount() {
    std::lock_guard lock(mutex);
    return static_cast<int>(lines.size());
}

// Copies line `index` into `buffer` (NUL-terminated, cut to fit); returns its full length.
int __cdecl fakePellimar_line(int index, wchar_t* buffer, int capacity) {
    std::lock_guard lock(mutex);
    const std::wstring& text = lines.at(static_cast<std::size_t>(index)).text;
    const std::size_t copied = text.copy(buffer, static_cast<std::size_t>(capacity - 1));
    buffer[copied] = L'\0';
    return static_cast<int>(text.size());
}

int __cdecl fakePellimar_level(int index) {
    std::lock_guard lock(mutex);
    return lines.at(static_cast<std::size_t>(index)).level;
}

int __cdecl fakePellimar_overlapped() { return overlapped ? 1 : 0; }

}  // extern "C"
