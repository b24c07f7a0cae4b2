// Every line the in-process framework reports, in one place: the stderr lines
// of getPort and releasePort, and the error texts its calls hand back. Each is
// a printf format; the arguments are, in order, the names given in its comment.
#pragma once

#include <cstdarg>
#include <string>

namespace framework {
namespace messages {

// Written to standard error (with a line end) by InstanceServices.
// port, instance
inline constexpr char kUsesPortNotConnected[] =
    "framework: uses port \"%s\" of instance \"%s\" is not connected";
// instance, port
inline constexpr char kNoSuchUsesPort[] = "framework: instance \"%s\" has no uses port \"%s\"";
// instance, port
inline constexpr char kReleaseWithoutUse[] =
    "framework: instance \"%s\" released port \"%s\" with no use outstanding";

// Recorded in InstanceServices::errors() only.
// instance, port, registered type, new type
inline constexpr char kUsesPortTypeChanged[] =
    "framework: instance \"%s\" registered uses port \"%s\" again as \"%s\", was \"%s\"";
// instance, port
inline constexpr char kNullProvidesPort[] =
    "framework: instance \"%s\" provided a null port as \"%s\"";
// instance, port
inline constexpr char kProvidesPortTaken[] =
    "framework: instance \"%s\" provides a different port as \"%s\" already";
// instance, port
inline constexpr char kNoSuchProvidesPort[] =
    "framework: instance \"%s\" removed port \"%s\", which it does not provide";

// Handed back by Framework.
inline constexpr char kEmptyInstanceName[] = "framework: an instance needs a non-empty name";
// instance
inline constexpr char kNullComponent[] = "framework: no component given for instance \"%s\"";
// instance
inline constexpr char kInstanceExists[] = "framework: an instance named \"%s\" exists already";
// instance
inline constexpr char kNoSuchInstance[] = "framework: no instance named \"%s\"";
// instance, port
inline constexpr char kNotProvided[] = "framework: instance \"%s\" provides no port \"%s\"";
// uses port, user, uses type, provides port, provider, provides type
inline constexpr char kTypeMismatch[] =
    "framework: cannot connect uses port \"%s\" of instance \"%s\" (type \"%s\") to port \"%s\" "
    "of instance \"%s\" (type \"%s\")";
// uses port, user
inline constexpr char kAlreadyConnected[] =
    "framework: uses port \"%s\" of instance \"%s\" is connected already";

// Handed back by ComponentLoader.
inline constexpr char kNoLibraryPath[] = "framework: no component library path given";
// library, reason given by the dynamic loader
inline constexpr char kCannotOpenLibrary[] = "framework: cannot open component library \"%s\": %s";
// library
inline constexpr char kNoComponentList[] =
    "framework: component library \"%s\" exports no getComponentList";
// library
inline constexpr char kNullComponentList[] =
    "framework: getComponentList of component library \"%s\" returned null";
// library, entry
inline constexpr char kMalformedEntry[] =
    "framework: component library \"%s\" lists \"%s\", not \"<factory> <class>\"";
// library, factory, class
inline constexpr char kMissingFactory[] =
    "framework: component library \"%s\" does not export factory \"%s\" of class \"%s\"";
// class, library that offers it already
inline constexpr char kClassTaken[] =
    "framework: class \"%s\" is offered already by component library \"%s\"";
// class
inline constexpr char kUnknownClass[] =
    "framework: no loaded component library offers class \"%s\"";
// factory, class
inline constexpr char kFactoryReturnedNull[] =
    "framework: factory \"%s\" of class \"%s\" returned no component";

}  // namespace messages

// The message `format` with its arguments filled in.
std::string formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments as a va_list, for other subsystems' formatters.
std::string formatMessageV(const char* format, va_list args);

}  // namespace framework
