// Preloaded into a program under test (LD_PRELOAD): appends one line to the file named by
// VELTRINO_THREAD_LOG for every thread the program starts, naming the library whose code the
// thread runs ("libgomp.so.1" for an OpenMP worker, "libstdc++.so.6" for a std::thread), so a test
// can count a program's threads of one kind without timing it. Built without the sanitizers: it is
// loaded into programs built without them.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

void NoteThread(void* (*start)(void*)) {
    const char* const path = std::getenv("VELTRINO_THREAD_LOG");
    if (path == nullptr)
        return;
    Dl_info info{};
    const char* library = "?";
    if (dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname != nullptr) {
        const char* const slash = std::strrchr(info.dli_fname, '/');
        library = slash != nullptr ? slash + 1 : info.dli_fname;
    }
    char line[256];
    const size_t length = std::strlen(library) < sizeof line - 2 ? std::strlen(library) : 0;
    std::memcpy(line, library, length);
    line[length] = '\n';
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write of a whole line with O_APPEND: lines from threads started at once never mix.
    [[maybe_unused]] const ssize_t written = write(fd, line, length + 1);
    close(fd);
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    static const auto next = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    const int result = next(thread, attributes, start, argument);
    if (result == 0)
        NoteThread(start);
    return result;
}
