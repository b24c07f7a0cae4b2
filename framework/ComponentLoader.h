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

// What a component library exports, with C linkage:
//   const char** getComponentList();   // "<factory> <class>" entries, then null
//   neo::cca::Component* <factory>();  // one per entry; ownership to the caller
class ComponentLoader {
 public:
  using Factory = neo::cca::Component* (*)();
  using ComponentList = const char** (*)();

  ComponentLoader();
  ~ComponentLoader();  // closes the libraries; instances must be destroyed first
  ComponentLoader(const ComponentLoader&) = delete;
  ComponentLoader& operator=(const ComponentLoader&) = delete;

  // Opens the library and records the classes its getComponentList names, all
  // or none: every listed factory must be exported and no class offered twice.
  // False, with a one-line message naming the library, the symbol or the class,
  // on failure. Loading a library that is open already changes nothing.
  bool load(const std::string& path, std::string& error);
  // A new instance of a class named by a loaded library; null, with a message
  // naming the class or the factory, on failure. Ownership passes to the caller.
  neo::cca::Component* create(const std::string& class_name, std::string& error);
  std::vector<std::string> classNames() const;  // sorted

 private:
  struct Entry {
    std::string library_path;
    std::string factory;
    Factory create;
  };
  bool readList(void* library, const std::string& path, std::map<std::string, Entry>& found,
                std::string& error) const;

  std::vector<void*> libraries;
  std::map<std::string, Entry> classes;
};

}  // namespace framework
