// A stand-in for the converter, for tests of the run: it records how it was called and does what
// its script says. The script is FAKECONV_SCRIPT when set, otherwise the source file's content:
// words such as "sleep=300 stderr=reason exit=2", "crash", "nothing" (write no destination),
// "empty" (write an empty one), "pidfile=PATH", "noise=N" (N bytes "x" on its standard error).
// Without "nothing" or "empty" it writes the destination, whatever status "exit=N" gives it.
// "stderr=reason" writes "NAME: SOURCE: reason" as a converter does, NAME being the name it was
// started under, with each "_" of reason a blank. Each call appends a line to the file FAKECONV_LOG:
// the working folder and the arguments, separated by the unit separator 0x1F. With FAKECONV_ACTIVITY
// set, it appends "+ SOURCE" to that file when it starts and "- SOURCE" when it ends by itself, so
// that a test can tell which runs overlapped.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr char fieldSeparator = '\x1f';
const std::string convertOption = "/convert=";

void logCall(int argc, char **argv)
{
    const char *logPath = std::getenv("FAKECONV_LOG");
    if (!logPath)
        return;
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    std::string line = cwd;
    for (int i = 1; i < argc; ++i)
        line += fieldSeparator + std::string(argv[i]);
    line += '\n';
    std::ofstream(logPath, std::ios::app) << line;
}

void logActivity(char mark, const char *source)
{
    const char *activityPath = std::getenv("FAKECONV_ACTIVITY");
    if (!activityPath)
        return;
    // One write to a file opened for appending: lines of runs at the same time never mix.
    const std::string line = std::string(1, mark) + ' ' + source + '\n';
    const int fd = ::open(activityPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::write(fd, line.data(), line.size()) < 0)
        std::cerr << "fakeconverter: cannot log activity\n";
    ::close(fd);
}

std::string baseName(const char *path)
{
    const std::string name = path;
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool readScript(const char *source, std::string &script)
{
    if (const char *fromEnvironment = std::getenv("FAKECONV_SCRIPT")) {
        script = fromEnvironment;
        return true;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    script = content.str();
    return in.good() || in.eof();
}

} // namespace

int main(int argc, char **argv)
{
    logCall(argc, argv);
    const std::string name = baseName(argv[0]);
    if (argc < 2) {
        std::cerr << "fakeconverter: no source\n";
        return 3;
    }
    std::string destination;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(convertOption, 0) == 0)
            destination = argument.substr(convertOption.size());
    }
    std::string script;
    if (!readScript(argv[1], script)) {
        std::cerr << "fakeconverter: cannot read " << argv[1] << '\n';
        return 2;
    }
    logActivity('+', argv[1]);

    bool write = true;
    bool empty = false;
    int status = 0;
    std::istringstream words(script);
    for (std::string word; words >> word;) {
        const std::size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
        if (key == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
        } else if (key == "stderr") {
            std::string reason = value;
            std::replace(reason.begin(), reason.end(), '_', ' ');
            std::cerr << name << ": " << argv[1] << ": " << reason << std::endl;
        } else if (key == "exit") {
            status = std::stoi(value);
        } else if (key == "crash") {
            std::abort();
        } else if (key == "nothing") {
            write = false;
        } else if (key == "empty") {
            empty = true;
        } else if (key == "noise") {
            std::cerr << std::string(std::stoul(value), 'x') << std::flush;
        } else if (key == "pidfile") {
            std::ofstream(value) << ::getpid() << '\n';
        }
    }

    if (write && !destination.empty()) {
        std::ofstream out(destination, std::ios::binary | std::ios::trunc);
        if (!empty)
            out << "converted from " << argv[1] << '\n';
        if (!out) {
            std::cerr << "fakeconverter: cannot write " << destination << '\n';
            return 4;
        }
    }
    logActivity('-', argv[1]);
    return status;
}
