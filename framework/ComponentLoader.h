// Opens component libraries, reads their getComponentList and creates
// instances through the factories the list names.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace neo {
namespace cca {
class Component;
}
}  // namespace neo

namespace framework {

class ComponentLoader {
 public:
  ComponentLoader();
  ~ComponentLoader();  // closes the libraries; instances must be destroyed first
  ComponentLoader(const ComponentLoader&) = delete;
  ComponentLoader& operator=(const ComponentLoader&) = delete;

  // Opens the library and records the classes its getComponentList names.
  // False, with a message naming the library or the symbol, on failure.
  bool load(const std::string& path, std::string& error);
  // A new instance of a class named by a loaded library; null, with a message
  // naming the class or the factory, on failure. Ownership passes to the caller.
  neo::cca::Component* create(const std::string& class_name, std::string& error);
  std::vector<std::string> classNames() const;

 private:
  struct Entry {
    void* library;
    std::string factory;
  };
  std::vector<void*> libraries;
  std::map<std::string, Entry> classes;
};

}  // namespace framework
