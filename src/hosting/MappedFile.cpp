/*
 * Opens a regular file and holds a read-only private mapping of its bytes, which the destructor
 * unmaps.
 */
#include "hosting/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

std::shared_ptr<const MappedFile> MappedFile::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::shared_ptr<MappedFile> file(new MappedFile());
    if (st.st_size > 0) {
        void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            ::close(fd);
            return nullptr;
        }
        file->data_ = static_cast<const char*>(map);
        file->size_ = static_cast<size_t>(st.st_size);
        file->mapped_ = true;
    } else {
        // mmap rejects a zero length, so an empty file points at this static byte with size 0.
        // data() is then non-null, and mapped_ stays false, which keeps the destructor from
        // unmapping it.
        static const char empty = 0;
        file->data_ = &empty;
    }
    ::close(fd);
    return file;
}

MappedFile::~MappedFile() {
    if (mapped_) munmap(const_cast<char*>(data_), size_);
}

}  // namespace quorvane
