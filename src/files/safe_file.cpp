#include "files/safe_file.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace kelvara::files {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a name that is a symbolic link to nothing leads: the missing file that writing through the
// link would create. Empty, with errno set, when the links go round in circles or cannot be read.
std::string danglingTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? path : std::string();
        if (!S_ISLNK(st.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) >= sizeof link) {
            errno = ENAMETOOLONG;
            return {};
        }
        std::string to(link, static_cast<std::size_t>(n));
        if (!to.starts_with('/')) to.insert(0, folderOf(path) + "/");
        path = std::move(to);
    }
    errno = ELOOP;
    return {};
}

bool isStandardStream(const struct stat& st) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino) return true;
    }
    return false;
}

// A name for a temporary file beside target that no other file has: hidden, and short enough for
// any file system however long the target's own name is.
std::string temporaryBeside(const std::string& target, unsigned attempt) {
    const auto slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto bits = static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(::getpid()) << 30U) ^
                (static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ULL);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kLetters[bits % 36];
        bits /= 36;
    }
    return folder + "." + base.substr(0, 200) + "." + suffix + ".tmp";
}

// The temporary file being written, for a signal that ends the program meanwhile.
char signalledTemporary[PATH_MAX + 1] = {};
volatile std::sig_atomic_t haveTemporary = 0;
dev_t temporaryDevice = 0;
ino_t temporaryInode = 0;

void removeTemporaryAndDie(int sig) {
    if (haveTemporary != 0) {
        struct stat st {};
        if (::lstat(signalledTemporary, &st) == 0 && st.st_dev == temporaryDevice && st.st_ino == temporaryInode) {
            ::unlink(signalledTemporary);
        }
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void holdForSignals(const std::string& path, dev_t device, ino_t inode) {
    haveTemporary = 0;
    if (path.size() > PATH_MAX) return;
    std::memcpy(signalledTemporary, path.c_str(), path.size() + 1);
    temporaryDevice = device;
    temporaryInode = inode;
    haveTemporary = 1;
}

}  // namespace

void removeTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        // A signal ignored from the start (nohup) stays ignored.
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

void readAsStream(int fd) {
#if defined(__EMSCRIPTEN__)
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) return;
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
    // clang-format off
    EM_ASM({ var s = FS.getStream($0); if (s) s.seekable = false; }, fd);
    // clang-format on
#pragma clang diagnostic pop
#else
    static_cast<void>(fd);
#endif
}

std::string shownName(std::string_view name) {
    const bool plain = std::none_of(name.begin(), name.end(), [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u < 0x20 || u == 0x7F;
    });
    if (plain) return std::string(name);
    std::string out = "\"";
    for (const char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4U];
            out += kHex[u & 0xFU];
        } else {
            if (ch == '"' || ch == '\\') out += '\\';
            out += ch;
        }
    }
    return out + "\"";
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::failure(int error) const {
    return "cannot write " + shownName(path_) + ": " + std::strerror(error != 0 ? error : EIO);
}

std::string OutputFile::open() {
    struct stat st {};
    bool replace = false;
    if (::stat(path_.c_str(), &st) == 0) {
        // Standard output or error named as a file (/dev/stdout) is added to, never replaced.
        replace = S_ISREG(st.st_mode) && !isStandardStream(st);
        if (replace) {
            // The file itself, wherever links lead to it, is the one replaced.
            char* real = ::realpath(path_.c_str(), nullptr);
            if (real == nullptr) return failure(errno);
            target_ = real;
            std::free(real);
            // A file the user may not write is not replaced either, as writing it would fail.
            if (::access(target_.c_str(), W_OK) != 0) return failure(errno);
        }
    } else if (errno == ENOENT) {
        // A new file, or one that a dangling link names.
        target_ = danglingTarget(path_);
        if (target_.empty()) return failure(errno);
        replace = true;
    } else {
        return failure(errno);
    }

    if (!replace) {
        // Written as it is: opened without creating or truncating anything, and after what a
        // regular file (standard output's) holds already.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return failure(errno);
        readAsStream(fd);
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) {
            const int error = errno;
            ::close(fd);
            return failure(error);
        }
        return {};
    }

    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary_ = temporaryBeside(target_, attempt);
        // The mode an ordinary new file gets: 0666 less the umask.
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        return failure(error);
    }
    struct stat made {};
    ::fstat(fd, &made);
    device_ = made.st_dev;
    inode_ = made.st_ino;
    holdForSignals(temporary_, device_, inode_);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        discard();
        return failure(error);
    }
    return {};
}

std::string OutputFile::commit() {
    if (file_ == nullptr) return failure(EBADF);
    errno = 0;
    int error = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) error = errno != 0 ? errno : EIO;
    // On disk before it takes the old file's place, so that a crash leaves one or the other whole.
    if (error == 0 && !temporary_.empty() && ::fsync(::fileno(file_)) != 0 && errno != EINVAL && errno != ENOSYS) {
        error = errno;
    }
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0 && !temporary_.empty()) {
        haveTemporary = 0;
        if (::rename(temporary_.c_str(), target_.c_str()) == 0) {
            temporary_.clear();
        } else {
            error = errno;
        }
    }
    if (error != 0) {
        discard();
        return failure(error);
    }
    return {};
}

std::string OutputFile::abandon(int error) {
    discard();
    return failure(error);
}

void OutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (temporary_.empty()) return;
    haveTemporary = 0;
    // Removed only while the name is still the file this program made.
    struct stat st {};
    if (::lstat(temporary_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
        ::unlink(temporary_.c_str());
    }
    temporary_.clear();
}

std::string writeFile(const std::string& path, std::string_view text) {
    OutputFile file(path);
    if (std::string failure = file.open(); !failure.empty()) return failure;
    errno = 0;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
        const int error = errno;
        return file.abandon(error);
    }
    return file.commit();
}

}  // namespace kelvara::files
