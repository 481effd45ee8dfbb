#include "module.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "io/shown_value.h"

namespace tablife::kit {
namespace {

// Opens the module `file` of the folder TABLIFE_KIT_MODULE_DIR beside the
// running executable and returns its table `symbol`. Never a path from the
// environment or a search: only the file the kit was installed with.
const ModuleStamp* Open(const char* file, const char* symbol, std::string* error) {
  std::error_code code;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) {
    *error = "cannot find the kit's own executable to find " + std::string(file) + " beside it: " + code.message();
    return nullptr;
  }
  const std::string path = (self.parent_path() / TABLIFE_KIT_MODULE_DIR / file).lexically_normal().string();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() begins with the path itself; the path is said once, shown fit for a message.
    std::string reason = ::dlerror();
    if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
    *error = ShownPath(path) + " cannot be loaded: " + reason;
    return nullptr;
  }
  const auto* table = static_cast<const ModuleStamp*>(::dlsym(handle, symbol));
  if (table == nullptr) {
    *error = ShownPath(path) + " is not that module: it holds no " + symbol;
  } else if (table->interface != ModuleInterface || std::strcmp(table->version, TABLIFE_VERSION) != 0) {
    *error = ShownPath(path) + " belongs to tablife-kit " + ShownValue(table->version) + ", not to this one (" +
             TABLIFE_VERSION + ")";
  } else {
    return table;
  }
  // Left open all the same: the libraries it brought may keep what they set
  // up when they were loaded.
  return nullptr;
}

}  // namespace

const void* LoadModule(const char* file, const char* symbol, std::string* error) {
  // A file is opened once; every later call has its first answer.
  struct Answer {
    const ModuleStamp* table;
    std::string error;
  };
  static std::map<std::string, Answer> answers;
  auto [at, fresh] = answers.try_emplace(file);
  if (fresh) at->second.table = Open(file, symbol, &at->second.error);
  if (at->second.table == nullptr) *error = at->second.error;
  return at->second.table;
}

}  // namespace tablife::kit
