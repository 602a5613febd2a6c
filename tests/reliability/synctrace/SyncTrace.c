/* A record of what a process does to the files of one folder, for the
 * power-cut tests: loaded into the game with LD_PRELOAD, it writes one line
 * per call to $GLINTWAY_SYNC_TRACE, in the order the calls were made:
 *
 *   C <path>                              a file was created
 *   W <path> <offset> <length> <size> <old bytes in hex>
 *                                         a write; <size> the file's size before it
 *                                         and the bytes it overwrote (for undoing it)
 *   T <path> <length> <size> <cut bytes in hex>
 *                                         a truncation (and what it cut off)
 *   S <path>                              fsync or fdatasync (of a file or of a folder)
 *   U <path>                              a file was removed
 *   D <path>                              a folder was made
 *   R <from> <to>                         a file or folder was renamed
 *   O <hex of the text>                   what the process flushed to its standard output
 *
 * Only files and folders under $GLINTWAY_SYNC_TRACE_DIR (and the folder
 * itself) are recorded; the standard output marks when the game said it had
 * saved. The real calls are made unchanged, except that with
 * $GLINTWAY_SYNC_DELAY_MS each sync of a traced file or folder first takes
 * that long, as on a slow disk (without holding up the other calls). Paths
 * with spaces are not supported. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

/* Interposes on the C library's file calls and appends one line per event to a log, so that a test
   can replay or undo what reached the disk. Each exported wrapper makes sure start() has run,
   which looks up the real functions and opens the log; it then maps the descriptor or name to a
   path, records it if it lies in the traced folder, and makes the real call. Writes and
   truncations are recorded before the call, while the old bytes still exist; creations, removals
   and syncs after it, once they have succeeded. gMutex keeps the lines in order and isn't
   recursive, so code that holds it must use the real functions, not the wrappers. */
static pthread_mutex_t gMutex = PTHREAD_MUTEX_INITIALIZER;
/* Stays -1 when tracing is off or the log could not be opened; the wrappers then only pass their
   calls on. */
static int gLog = -1;
static int gReady = 0;
static char gDir[PATH_MAX];
static size_t gDirLength = 0;

static ssize_t (*realWrite)(int, const void*, size_t);
static ssize_t (*realPwrite)(int, const void*, size_t, off_t);
static ssize_t (*realPwrite64)(int, const void*, size_t, off_t);
static int (*realFtruncate)(int, off_t);
static int (*realFtruncate64)(int, off_t);
static int (*realFsync)(int);
static int (*realFdatasync)(int);
static int (*realOpen)(const char*, int, ...);
static int (*realOpen64)(const char*, int, ...);
static int (*realOpenat)(int, const char*, int, ...);
static int (*realOpenat64)(int, const char*, int, ...);
static int (*realUnlink)(const char*);
static int (*realUnlinkat)(int, const char*, int);
static int (*realFflush)(FILE*);
static int (*realMkdir)(const char*, mode_t);
static int (*realMkdirat)(int, const char*, mode_t);
static int (*realRename)(const char*, const char*);
static int (*realRenameat)(int, const char*, int, const char*);
static int (*realRenameat2)(int, const char*, int, const char*, unsigned int);
static long gSyncDelayMs = 0;

/* POSIX's way to take a function from dlsym without an object-to-function cast. */
#define RESOLVE(pointer, name) (*(void**)(&(pointer)) = dlsym(RTLD_NEXT, (name)))

static void resolve(void) {
    RESOLVE(realWrite, "write");
    RESOLVE(realPwrite, "pwrite");
    RESOLVE(realPwrite64, "pwrite64");
    RESOLVE(realFtruncate, "ftruncate");
    RESOLVE(realFtruncate64, "ftruncate64");
    RESOLVE(realFsync, "fsync");
    RESOLVE(realFdatasync, "fdatasync");
    RESOLVE(realOpen, "open");
    RESOLVE(realOpen64, "open64");
    RESOLVE(realOpenat, "openat");
    RESOLVE(realOpenat64, "openat64");
    RESOLVE(realUnlink, "unlink");
    RESOLVE(realUnlinkat, "unlinkat");
    RESOLVE(realFflush, "fflush");
    RESOLVE(realMkdir, "mkdir");
    RESOLVE(realMkdirat, "mkdirat");
    RESOLVE(realRename, "rename");
    RESOLVE(realRenameat, "renameat");
    RESOLVE(realRenameat2, "renameat2");
}

static void start(void) {
    if (gReady != 0) {
        return;
    }
    gReady = 1;
    resolve();
    const char* log = getenv("GLINTWAY_SYNC_TRACE");
    const char* dir = getenv("GLINTWAY_SYNC_TRACE_DIR");
    if (log == NULL || dir == NULL || strlen(dir) >= sizeof gDir) {
        return;
    }
    const char* delay = getenv("GLINTWAY_SYNC_DELAY_MS");
    if (delay != NULL) {
        gSyncDelayMs = strtol(delay, NULL, 10);
    }
    strcpy(gDir, dir);
    gDirLength = strlen(gDir);
    while (gDirLength > 1 && gDir[gDirLength - 1] == '/') {
        gDir[--gDirLength] = '\0';
    }
    gLog = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* A prefix match alone is not enough: with the folder "/tmp/data", "/tmp/data/a" and "/tmp/data"
   itself match, but "/tmp/database" does not, because the character after the prefix must end the
   path or be a slash. The comparison is on text, so both sides must spell the folder the same way. */
static int inFolder(const char* path) {
    return gDirLength > 0 && strncmp(path, gDir, gDirLength) == 0 &&
           (path[gDirLength] == '\0' || path[gDirLength] == '/');
}

/* The traced path of `fd`, or 0. */
static int pathOf(int fd, char* path) {
    /* The log's own descriptor is left out, so that the trace never records itself even if the log
       lies in the traced folder. */
    if (gLog < 0 || fd == gLog || fd < 0) {
        return 0;
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    /* The kernel gives an absolute path for an open file here; for a socket or pipe it gives text
       that is not a path, which inFolder() turns down. readlink() adds no terminator, hence the
       byte kept free for the one set below. */
    const ssize_t n = readlink(link, path, PATH_MAX - 1);
    if (n <= 0) {
        return 0;
    }
    path[n] = '\0';
    return inFolder(path);
}

/* Lines are written whole, with one write each. */
static void emit(const char* text, size_t length) {
    while (length > 0) {
        /* realWrite, not write(), since gMutex is held here. The loop carries on after a short
           write; on an error the rest of the line is dropped and the game's own call still goes
           ahead. */
        const ssize_t n = realWrite(gLog, text, length);
        if (n <= 0) {
            return;
        }
        text += n;
        length -= (size_t)n;
    }
}

/* Needs room for 2 * length + 1 characters in `out`. The byte 0x2f gives "2f": the high half
   indexes the first digit, the low half the second. A length of 0 gives an empty string. */
static char* hexOf(const unsigned char* bytes, size_t length, char* out) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * length] = '\0';
    return out;
}

/* The -1 of a failed fstat() is below any valid offset, so the callers then find no old bytes to
   save. */
static off_t sizeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

/* "W path offset length size oldhex" before a write of `length` at `offset`. */
static void recordWrite(int fd, const char* path, off_t offset, size_t length) {
    const off_t size = sizeOf(fd);
    size_t old = 0;
    /* Only bytes that exist can be overwritten. With a size of 100, a write of 20 at 90 saves 10
       old bytes, and one at 100 or beyond saves none, as it only extends the file. */
    if (size > offset) {
        old = (size_t)(size - offset) < length ? (size_t)(size - offset) : length;
    }
    /* The extra byte keeps the request above zero when there is nothing to save, as malloc(0) may
       return NULL and would look like a failure. */
    unsigned char* bytes = malloc(old + 1);
    char* hex = malloc(2 * old + 1);
    /* Two characters per old byte and the path, plus 96 for the letter, the spaces, three numbers
       of at most 20 characters, the newline and the terminator. */
    char* line = malloc(2 * old + strlen(path) + 96);
    if (bytes == NULL || hex == NULL || line == NULL) {
        free(bytes);
        free(hex);
        free(line);
        return;
    }
    if (old > 0 && pread(fd, bytes, old, offset) != (ssize_t)old) {
        old = 0; /* not readable: the check will see a write it cannot undo */
    }
    const int n = sprintf(line, "W %s %lld %zu %lld %s\n", path, (long long)offset, length, (long long)size,
                          hexOf(bytes, old, hex));
    emit(line, (size_t)n);
    free(bytes);
    free(hex);
    free(line);
}

static void recordTruncate(int fd, const char* path, off_t length) {
    const off_t size = sizeOf(fd);
    /* Cutting a file of 8192 bytes to 4096 saves the last 4096; making a file longer cuts nothing
       and leaves the hex field empty. */
    const size_t cut = size > length ? (size_t)(size - length) : 0;
    unsigned char* bytes = malloc(cut + 1);
    char* hex = malloc(2 * cut + 1);
    char* line = malloc(2 * cut + strlen(path) + 96);
    if (bytes == NULL || hex == NULL || line == NULL) {
        free(bytes);
        free(hex);
        free(line);
        return;
    }
    size_t kept = cut;
    if (cut > 0 && pread(fd, bytes, cut, length) != (ssize_t)cut) {
        /* The line is still written, with its sizes but no bytes, so a reader can tell that the
           cut-off part is not available. */
        kept = 0;
    }
    const int n = sprintf(line, "T %s %lld %lld %s\n", path, (long long)length, (long long)size,
                          hexOf(bytes, kept, hex));
    emit(line, (size_t)n);
    free(bytes);
    free(hex);
    free(line);
}

static void recordPath(char kind, const char* path) {
    char line[PATH_MAX + 8];
    const int n = snprintf(line, sizeof line, "%c %s\n", kind, path);
    if (n > 0) {
        emit(line, (size_t)n);
    }
}

/* The lock is held from the recording to the end of the real write. Otherwise another traced write
   could come between them, and the saved bytes or the order of the lines would no longer fit. */
ssize_t write(int fd, const void* data, size_t length) {
    pthread_mutex_lock(&gMutex);
    start();
    char path[PATH_MAX];
    if (pathOf(fd, path)) {
        const int flags = fcntl(fd, F_GETFL);
        /* With O_APPEND the kernel writes at the end of the file whatever the current position, so
           the size is the true offset. Otherwise lseek() by 0 reads the position without moving
           it. */
        const off_t offset = (flags >= 0 && (flags & O_APPEND) != 0) ? sizeOf(fd) : lseek(fd, 0, SEEK_CUR);
        recordWrite(fd, path, offset, length);
    }
    const ssize_t result = realWrite(fd, data, length);
    pthread_mutex_unlock(&gMutex);
    return result;
}

/* Shared by both pwrite forms. The offset comes from the caller, so neither the file position nor
   O_APPEND is looked at. */
static ssize_t positioned(ssize_t (*real)(int, const void*, size_t, off_t), int fd, const void* data,
                          size_t length, off_t offset) {
    pthread_mutex_lock(&gMutex);
    start();
    char path[PATH_MAX];
    if (pathOf(fd, path)) {
        recordWrite(fd, path, offset, length);
    }
    const ssize_t result = real(fd, data, length, offset);
    pthread_mutex_unlock(&gMutex);
    return result;
}

ssize_t pwrite(int fd, const void* data, size_t length, off_t offset) {
    /* Must come before the call below: realPwrite is passed by value and would still be null if
       this were the process's first traced call. The other wrappers that hand on a real pointer do
       the same. */
    start();
    return positioned(realPwrite, fd, data, length, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t length, off_t offset) {
    start();
    return positioned(realPwrite64, fd, data, length, offset);
}

/* The bytes to be cut are read before the real call, which destroys them. */
static int truncated(int (*real)(int, off_t), int fd, off_t length) {
    pthread_mutex_lock(&gMutex);
    start();
    char path[PATH_MAX];
    if (pathOf(fd, path)) {
        recordTruncate(fd, path, length);
    }
    const int result = real(fd, length);
    pthread_mutex_unlock(&gMutex);
    return result;
}

int ftruncate(int fd, off_t length) {
    start();
    return truncated(realFtruncate, fd, length);
}

int ftruncate64(int fd, off_t length) {
    start();
    return truncated(realFtruncate64, fd, length);
}

/* An absolute form of `name` (relative to the working folder) in `path`. */
static void absolute(const char* name, char* path) {
    if (name[0] == '/') {
        snprintf(path, PATH_MAX, "%s", name);
    } else if (getcwd(path, PATH_MAX) != NULL) {
        strncat(path, "/", PATH_MAX - strlen(path) - 1);
        strncat(path, name, PATH_MAX - strlen(path) - 1);
    } else {
        path[0] = '\0';
    }
}

static int synced(int (*real)(int), int fd) {
    /* The call first, then the line: only a sync that returned counts. */
    start();
    if (gSyncDelayMs > 0) {
        /* A slow disk: only this caller waits, the others' calls go on. */
        char path[PATH_MAX];
        if (pathOf(fd, path)) {
            struct timespec wait = {gSyncDelayMs / 1000, (gSyncDelayMs % 1000) * 1000000L};
            while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
            }
        }
    }
    const int result = real(fd);
    pthread_mutex_lock(&gMutex);
    char path[PATH_MAX];
    if (result == 0 && pathOf(fd, path)) {
        recordPath('S', path);
    }
    pthread_mutex_unlock(&gMutex);
    return result;
}

int fsync(int fd) {
    start();
    return synced(realFsync, fd);
}

int fdatasync(int fd) {
    start();
    return synced(realFdatasync, fd);
}

static int opened(int dirfd, const char* name, int flags, mode_t mode, int at,
                  int (*plain)(const char*, int, ...), int (*relative)(int, const char*, int, ...)) {
    pthread_mutex_lock(&gMutex);
    start();
    char path[PATH_MAX];
    int created = 0;
    if (gLog >= 0 && (flags & O_CREAT) != 0 && (name[0] == '/' || !at)) {
        absolute(name, path);
        struct stat st;
        created = inFolder(path) && stat(path, &st) != 0 && errno == ENOENT;
    }
    const int fd = at ? relative(dirfd, name, flags, mode) : plain(name, flags, mode);
    if (fd >= 0 && created) {
        recordPath('C', path);
    }
    pthread_mutex_unlock(&gMutex);
    return fd;
}

static mode_t modeOf(int flags, va_list args) {
    /* Callers pass a mode only when a file may be created, so the argument is read only under
       these flags and 0 is handed on without them. */
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* name, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    start();
    return opened(AT_FDCWD, name, flags, mode, 0, realOpen, realOpenat);
}

int open64(const char* name, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    start();
    return opened(AT_FDCWD, name, flags, mode, 0, realOpen64, realOpenat64);
}

int openat(int dirfd, const char* name, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    start();
    return opened(dirfd, name, flags, mode, name[0] != '/', realOpen, realOpenat);
}

int openat64(int dirfd, const char* name, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    start();
    return opened(dirfd, name, flags, mode, name[0] != '/', realOpen64, realOpenat64);
}

int unlink(const char* name) {
    pthread_mutex_lock(&gMutex);
    start();
    const int result = realUnlink(name);
    /* Recorded only after success, so a failed removal leaves no line. */
    if (result == 0 && gLog >= 0 && name[0] == '/' && inFolder(name)) {
        recordPath('U', name);
    }
    pthread_mutex_unlock(&gMutex);
    return result;
}

int unlinkat(int dirfd, const char* name, int flags) {
    pthread_mutex_lock(&gMutex);
    start();
    const int result = realUnlinkat(dirfd, name, flags);
    if (result == 0 && gLog >= 0 && name[0] == '/' && inFolder(name)) {
        recordPath('U', name);
    }
    pthread_mutex_unlock(&gMutex);
    return result;
}

int fflush(FILE* stream) {
    pthread_mutex_lock(&gMutex);
    start();
    if (gLog >= 0 && stream == stdout && stdout->_IO_write_ptr > stdout->_IO_write_base) {
        /* What is about to reach the standard output, in order with the rest. */
        const size_t length = (size_t)(stdout->_IO_write_ptr - stdout->_IO_write_base);
        char* hex = malloc(2 * length + 1);
        char* line = malloc(2 * length + 4);
        if (hex != NULL && line != NULL) {
            const int n =
                sprintf(line, "O %s\n", hexOf((const unsigned char*)stdout->_IO_write_base, length, hex));
            emit(line, (size_t)n);
        }
        free(hex);
        free(line);
    }
    pthread_mutex_unlock(&gMutex);
    return realFflush(stream);
}

int mkdir(const char* name, mode_t mode) {
    pthread_mutex_lock(&gMutex);
    start();
    const int result = realMkdir(name, mode);
    char path[PATH_MAX];
    if (result == 0 && gLog >= 0) {
        absolute(name, path);
        if (inFolder(path)) {
            recordPath('D', path);
        }
    }
    pthread_mutex_unlock(&gMutex);
    return result;
}

int mkdirat(int dirfd, const char* name, mode_t mode) {
    pthread_mutex_lock(&gMutex);
    start();
    const int result = realMkdirat(dirfd, name, mode);
    char path[PATH_MAX];
    if (result == 0 && gLog >= 0 && (name[0] == '/' || dirfd == AT_FDCWD)) {
        absolute(name, path);
        if (inFolder(path)) {
            recordPath('D', path);
        }
    }
    pthread_mutex_unlock(&gMutex);
    return result;
}

static void recordRename(const char* from, const char* to) {
    char a[PATH_MAX];
    char b[PATH_MAX];
    absolute(from, a);
    absolute(to, b);
    if (inFolder(a) || inFolder(b)) {
        char line[2 * PATH_MAX + 8];
        const int n = snprintf(line, sizeof line, "R %s %s\n", a, b);
        if (n > 0) {
            emit(line, (size_t)n);
        }
    }
}

int rename(const char* from, const char* to) {
    pthread_mutex_lock(&gMutex);
    start();
    const int result = realRename(from, to);
    if (result == 0 && gLog >= 0) {
        recordRename(from, to);
    }
    pthread_mutex_unlock(&gMutex);
    return result;
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
    pthread_mutex_lock(&gMutex);
    start();
    const int result = realRenameat(fromfd, from, tofd, to);
    if (result == 0 && gLog >= 0 && (from[0] == '/' || fromfd == AT_FDCWD) &&
        (to[0] == '/' || tofd == AT_FDCWD)) {
        recordRename(from, to);
    }
    pthread_mutex_unlock(&gMutex);
    return result;
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags) {
    pthread_mutex_lock(&gMutex);
    start();
    const int result = realRenameat2(fromfd, from, tofd, to, flags);
    if (result == 0 && gLog >= 0 && (from[0] == '/' || fromfd == AT_FDCWD) &&
        (to[0] == '/' || tofd == AT_FDCWD)) {
        recordRename(from, to);
    }
    pthread_mutex_unlock(&gMutex);
    return result;
}
