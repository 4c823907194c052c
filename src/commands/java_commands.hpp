#pragma once
// Java runtimes: the managed runtimes (list, verify, reinstall), Java found on the machine, and the
// check of the player's JVM arguments.
#include "commands/row.hpp"
#include "services/java/catalogue.hpp"
#include "services/java/detection.hpp"
#include "services/java/jvm_args.hpp"
#include "services/java/runtimes.hpp"

namespace tarnwick::commands {

// The runtime catalogue's origin and client, read from the service table when a command runs.
template <>
struct Inject<java::RuntimeSource> {
  static java::RuntimeSource get(Env&, const Call&) { return java::default_runtime_source(); }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::java_group {

inline constexpr CommandDef commands[] = {
    row<"list_installed_java_runtimes", Kind::sync, &java::list_installed_java_runtimes>(),
    row<"verify_java_runtimes", Kind::async, &java::verify_java_runtimes, "majors?">(),
    row<"reinstall_java_runtimes", Kind::async, &java::reinstall_java_runtimes, "majors?">(),
    row<"detect_java_runtimes", Kind::async, &java::detect_java_runtimes>(),
    row<"validate_java_args", Kind::async, &java::validate_java_args, "javaPath?", "args">(),
};

}  // namespace tarnwick::commands::java_group
