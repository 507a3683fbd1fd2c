#include "services/paths.h"

#include <filesystem>
#include <system_error>

namespace pv {
namespace {

// Drops one leading "/" or "\" and one trailing "/".
std::string_view prepare(std::string_view path) {
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::string parentPath(std::string_view path) {
    path = prepare(path);
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string lastName(std::string_view path) {
    path = prepare(path);
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extName(std::string_view path) {
    const std::string name = lastName(path);
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

Status listFiles(const std::string& folder, std::vector<std::string>* list) {
    namespace fs = std::filesystem;
    std::string base = folder;
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    std::error_code ec;
    fs::directory_iterator it(base, ec);
    if (ec) {
        return Status::error(Code::ioError,
                             "Cannot read the folder \"" + base + "\": " + ec.message());
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string path = base + "/" + it->path().filename().string();
        std::error_code sec;
        const fs::file_status own = it->symlink_status(sec);
        if (fs::is_directory(own)) {
            PV_RETURN_IF_ERROR(listFiles(path, list));
        } else if (fs::is_regular_file(own) ||
                   (fs::is_symlink(own) && fs::is_regular_file(it->status(sec)))) {
            list->push_back(path);
        }
    }
    if (ec) {
        return Status::error(Code::ioError,
                             "Cannot read the folder \"" + base + "\": " + ec.message());
    }
    return {};
}

}  // namespace pv
