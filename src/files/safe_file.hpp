#pragma once
// Writing a file the user named without harming what was there: a temporary file beside it, renamed
// over it only when every byte is on disk. The window, the page's binding and the trace tool all
// write through here. Plain POSIX, no Qt, no exceptions (the WebAssembly build has none).

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kelvara::files {

// Writes text as the whole content of the file at path, by temporary file and rename (see
// OutputFile). "" when it is in place, else the reason ("cannot write NAME: No space left on device"),
// and then the earlier file is exactly as it was.
std::string writeFile(const std::string& path, std::string_view text);

// A file the user asked for (a chart, a saved run, an export), which never harms what was there before.
// A regular file, or a name that does not exist yet, is written to a new temporary file in the same
// folder, made by this program alone, and renamed over the name only by commit(): a run that fails
// leaves the earlier file exactly as it was and removes only its own temporary file. A symbolic link
// is followed, so the file it points to is the one replaced and the link stays. Anything else (a
// device, a FIFO, a terminal, standard output) is written directly and never removed or renamed.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless commit() renamed it
    // Opens it for writing; the reason when it cannot be ("cannot write NAME: ...").
    std::string open();
    [[nodiscard]] std::FILE* stream() const { return file_; }
    // Writes out and closes what was written and, for a replaced file, puts it in place; the reason
    // when that failed (the temporary file is then removed as well).
    std::string commit();
    // Gives the write up after error: the temporary file is removed and the earlier file stays; the
    // reason, as commit() would give it.
    std::string abandon(int error);
    // The name of the temporary file while there is one, else "" (for the tests).
    [[nodiscard]] const std::string& temporaryPath() const { return temporary_; }

private:
    std::string failure(int error) const;
    void discard();

    std::string path_;       // as given
    std::string target_;     // the file that a commit replaces (the link's target for a link)
    std::string temporary_;  // ours, until renamed
    dev_t device_ = 0;       // the temporary file's identity, so that only it is ever removed
    ino_t inode_ = 0;
    std::FILE* file_ = nullptr;
};

// SIGINT, SIGTERM and SIGHUP remove the temporary file, if one is being written, before
// they end the program as they would have.
void removeTemporaryFilesOnSignals();

// Makes the program read and write the open file fd as a stream, not at offsets, when it is not a
// regular file (a FIFO, a terminal, a device). Natively it always is; node's file system under the
// WebAssembly build would otherwise read a FIFO at an offset and fail with "Invalid seek".
void readAsStream(int fd);

// A file name as shown in a message: as it is when every character is printable, otherwise in
// quotes with each control character written as \xNN, so that an error stays on one line.
std::string shownName(std::string_view name);

}  // namespace kelvara::files
