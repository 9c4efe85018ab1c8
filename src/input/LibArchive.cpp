// Loads libarchive with dlopen and finds the functions the archive reader calls.
#include "input/LibArchive.h"

#include <dlfcn.h>

#include <new>
#include <string_view>

namespace quorvane {

namespace {

// The library's name with its ABI version (stable since libarchive 3.0), then the unversioned
// name of a development install.
constexpr const char* kLibraryNames[] = {"libarchive.so.13", "libarchive.so"};

std::string lastLoadError() {
    const char* said = ::dlerror();
    return said != nullptr ? said : "unknown error";
}

// The dynamic loader says why in words only: a mapping refused for want of address space.
bool isShortOfMemory(std::string_view reason) {
    return reason.find("failed to map segment") != std::string_view::npos ||
           reason.find("Cannot allocate memory") != std::string_view::npos;
}

template <typename Function>
bool find(void* handle, const char* name, Function& function, std::string& failure) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr) failure = std::string("libarchive has no ") + name;
    return function != nullptr;
}

}  // namespace

std::shared_ptr<const LibArchive> LibArchive::load(std::string& failure) {
    void* handle = nullptr;
    for (const char* name : kLibraryNames) {
        handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) break;
        failure = lastLoadError();
        if (isShortOfMemory(failure)) throw std::bad_alloc();
    }
    if (handle == nullptr) return nullptr;
    std::shared_ptr<LibArchive> library(new LibArchive(handle));
    if (!library->findFunctions(failure)) return nullptr;
    return library;
}

LibArchive::~LibArchive() {
    ::dlclose(handle_);
}

bool LibArchive::findFunctions(std::string& failure) {
    return find(handle_, "archive_read_new", read_new, failure) &&
           find(handle_, "archive_read_free", read_free, failure) &&
           find(handle_, "archive_read_support_format_7zip", support_format_7zip, failure) &&
           find(handle_, "archive_read_support_format_rar", support_format_rar, failure) &&
           find(handle_, "archive_read_support_format_rar5", support_format_rar5, failure) &&
           find(handle_, "archive_read_support_format_zip_seekable", support_format_zip_seekable,
                failure) &&
           find(handle_, "archive_read_support_format_tar", support_format_tar, failure) &&
           find(handle_, "archive_read_set_seek_callback", set_seek_callback, failure) &&
           find(handle_, "archive_read_set_skip_callback", set_skip_callback, failure) &&
           find(handle_, "archive_read_set_read_callback", set_read_callback, failure) &&
           find(handle_, "archive_read_set_callback_data", set_callback_data, failure) &&
           find(handle_, "archive_read_open1", open1, failure) &&
           find(handle_, "archive_read_next_header", next_header, failure) &&
           find(handle_, "archive_read_data", read_data, failure) &&
           find(handle_, "archive_error_string", error_string, failure) &&
           find(handle_, "archive_set_error", set_error, failure) &&
           find(handle_, "archive_entry_filetype", entry_filetype, failure) &&
           find(handle_, "archive_entry_hardlink", entry_hardlink, failure) &&
           find(handle_, "archive_entry_pathname", entry_pathname, failure) &&
           find(handle_, "archive_entry_is_encrypted", entry_is_encrypted, failure);
}

}  // namespace quorvane
