// holdlock FILE SECONDS READY: takes the write lock on FILE that apt and dpkg take on their lock files (an
// fcntl lock of the whole file), creates READY once it holds it, and lets it go after SECONDS.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: holdlock FILE SECONDS READY\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &whole) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const int ready = ::open(argv[3], O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (ready < 0) {
        std::perror(argv[3]);
        return 1;
    }
    ::close(ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2]) * 1000));
    return 0;
}
