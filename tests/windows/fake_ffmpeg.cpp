// Stands in for ffmpeg.exe in the Windows test: writes the arguments it was given (as the C
// runtime split its command line) to the file named by TOLVIK_FAKE_FFMPEG_LOG, one per line and
// a blank line after them, reads its input to the end, and makes the output file (its last
// argument, "file:" taken off) holding the number of input bytes.
#include <cstdio>
#include <cwchar>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

static std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

int wmain(int argc, wchar_t** argv) {
    if (const wchar_t* log_name = _wgetenv(L"TOLVIK_FAKE_FFMPEG_LOG")) {
        if (std::FILE* log = _wfopen(log_name, L"ab")) {
            for (int i = 0; i < argc; ++i) std::fprintf(log, "%s\n", utf8(argv[i]).c_str());
            std::fputs("\n", log);
            std::fclose(log);
        }
    }
    _setmode(_fileno(stdin), _O_BINARY);
    unsigned long long bytes = 0;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) bytes += n;
    std::wstring out = argv[argc - 1];
    if (out.rfind(L"file:", 0) == 0) out.erase(0, 5);
    std::FILE* file = _wfopen(out.c_str(), L"wb");
    if (!file) return 1;
    std::fprintf(file, "%llu bytes\n", bytes);
    return std::fclose(file) == 0 ? 0 : 1;
}
