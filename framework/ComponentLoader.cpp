// Loading of component libraries with the dynamic loader.
#include "framework/ComponentLoader.h"

#include <dlfcn.h>

#include <algorithm>

#include "framework/FrameworkMessages.h"

namespace framework {

namespace {
// The loader's own reason, kept on one line.
std::string lastLoaderError() {
  const char* reason = dlerror();
  std::string text = reason ? reason : "unknown reason";
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}
}  // namespace

ComponentLoader::ComponentLoader() = default;

ComponentLoader::~ComponentLoader() {
  for (auto library = libraries.rbegin(); library != libraries.rend(); ++library) {
    dlclose(*library);
  }
}

bool ComponentLoader::load(const std::string& path, std::string& error) {
  if (path.empty()) {  // dlopen would hand back the program itself
    error = messages::kNoLibraryPath;
    return false;
  }
  dlerror();
  // RTLD_NOW: an unresolved symbol shows now, with its name, not in the middle
  // of a run. RTLD_LOCAL: components do not see each other's symbols.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    error = formatMessage(messages::kCannotOpenLibrary, path.c_str(), lastLoaderError().c_str());
    return false;
  }
  if (std::find(libraries.begin(), libraries.end(), library) != libraries.end()) {
    dlclose(library);  // drops the reference this call added
    return true;
  }
  std::map<std::string, Entry> found;
  if (!readList(library, path, found, error)) {
    dlclose(library);
    return false;
  }
  libraries.push_back(library);
  classes.insert(found.begin(), found.end());
  return true;
}

bool ComponentLoader::readList(void* library, const std::string& path,
                               std::map<std::string, Entry>& found, std::string& error) const {
  auto list = reinterpret_cast<ComponentList>(dlsym(library, "getComponentList"));
  if (list == nullptr) {
    error = formatMessage(messages::kNoComponentList, path.c_str());
    return false;
  }
  const char** entries = list();
  if (entries == nullptr) {
    error = formatMessage(messages::kNullComponentList, path.c_str());
    return false;
  }
  for (const char** entry = entries; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t blank = text.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == text.size() ||
        text.find(' ', blank + 1) != std::string::npos) {
      error = formatMessage(messages::kMalformedEntry, path.c_str(), text.c_str());
      return false;
    }
    const std::string factory = text.substr(0, blank);
    const std::string class_name = text.substr(blank + 1);
    auto create = reinterpret_cast<Factory>(dlsym(library, factory.c_str()));
    if (create == nullptr) {
      error = formatMessage(messages::kMissingFactory, path.c_str(), factory.c_str(),
                            class_name.c_str());
      return false;
    }
    auto taken = classes.find(class_name);
    if (taken != classes.end() || found.count(class_name) != 0) {
      const std::string& owner = taken != classes.end() ? taken->second.library_path : path;
      error = formatMessage(messages::kClassTaken, class_name.c_str(), owner.c_str());
      return false;
    }
    found.emplace(class_name, Entry{path, factory, create});
  }
  return true;
}

neo::cca::Component* ComponentLoader::create(const std::string& class_name, std::string& error) {
  auto known = classes.find(class_name);
  if (known == classes.end()) {
    error = formatMessage(messages::kUnknownClass, class_name.c_str());
    return nullptr;
  }
  neo::cca::Component* component = known->second.create();
  if (component == nullptr) {
    error = formatMessage(messages::kFactoryReturnedNull, known->second.factory.c_str(),
                          class_name.c_str());
  }
  return component;
}

std::vector<std::string> ComponentLoader::classNames() const {
  std::vector<std::string> names;
  for (const auto& entry : classes) names.push_back(entry.first);
  return names;
}

}  // namespace framework
