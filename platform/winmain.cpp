// The process entry hands over to the framework's entry.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "afxwin.h"

namespace {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed.
// NOTE: the X connection takes the lowest free descriptor. Started with standard error closed
// (`2>&-`), the connection would become descriptor 2, and the first line written to standard error
// would go into the X protocol stream, after which the program waits forever for a reply.
void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) continue;
        // open gives the lowest free descriptor, which is fd; move it there should it not be.
        if (opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    OpenStandardDescriptors();
    // NOTE: Xlib writes to the server's socket with plain writes; once the server has gone, such
    // a write raises SIGPIPE, whose default action ends the program before the X I/O error
    // handler can report the lost connection and exit with a status. Ignored, the write fails
    // with EPIPE and the handler runs.
    signal(SIGPIPE, SIG_IGN);
    return AfxWinMain(argc, argv);
}
