// LibArchive: libarchive's functions, loaded when an archive is read rather than at start.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace quorvane {

// libarchive brings libxml2 and ICU with it, over 30 MiB of mappings: linked into the program,
// they would be mapped at every start, and a run under a small address-space limit would fail
// to start at all instead of reading a plain file or saying Out of memory. Loaded here, only a
// 7z, rar or tar input pays for them. The library stays loaded while a loader holds it.
class LibArchive {
  public:
    // The library, or nullptr with `failure` saying why it could not be loaded. Throws
    // std::bad_alloc where it could not be mapped for want of memory.
    static std::shared_ptr<const LibArchive> load(std::string& failure);
    ~LibArchive();

    LibArchive(const LibArchive&) = delete;
    LibArchive& operator=(const LibArchive&) = delete;

    decltype(&::archive_read_new) read_new = nullptr;
    decltype(&::archive_read_free) read_free = nullptr;
    decltype(&::archive_read_support_format_7zip) support_format_7zip = nullptr;
    decltype(&::archive_read_support_format_rar) support_format_rar = nullptr;
    decltype(&::archive_read_support_format_rar5) support_format_rar5 = nullptr;
    decltype(&::archive_read_support_format_zip_seekable) support_format_zip_seekable = nullptr;
    decltype(&::archive_read_support_format_tar) support_format_tar = nullptr;
    decltype(&::archive_read_set_seek_callback) set_seek_callback = nullptr;
    decltype(&::archive_read_set_skip_callback) set_skip_callback = nullptr;
    decltype(&::archive_read_set_read_callback) set_read_callback = nullptr;
    decltype(&::archive_read_set_callback_data) set_callback_data = nullptr;
    decltype(&::archive_read_open1) open1 = nullptr;
    decltype(&::archive_read_next_header) next_header = nullptr;
    decltype(&::archive_read_data) read_data = nullptr;
    decltype(&::archive_error_string) error_string = nullptr;
    decltype(&::archive_set_error) set_error = nullptr;
    decltype(&::archive_entry_filetype) entry_filetype = nullptr;
    decltype(&::archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&::archive_entry_pathname) entry_pathname = nullptr;
    decltype(&::archive_entry_is_encrypted) entry_is_encrypted = nullptr;

  private:
    explicit LibArchive(void* handle) : handle_(handle) {}
    // False when a function is missing, with `failure` naming it.
    bool findFunctions(std::string& failure);

    void* handle_;
};

}  // namespace quorvane
