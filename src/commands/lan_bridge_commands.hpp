#pragma once
// The LAN bridge: guest and host sessions that carry a LAN game's TCP connection to the page.
#include "commands/row.hpp"
#include "services/lan_bridge/lan_bridge.hpp"

namespace tarnwick::commands {

template <>
struct Inject<lan_bridge::LanApp> {
  static lan_bridge::LanApp get(Env& env, const Call&) {
    lan_bridge::LanApp app;
    app.tasks = env.tasks;
    app.send_event = env.send_event;
    app.send_counted_event = env.send_counted_event;
    app.table = lan_bridge::lan_bridge_sessions();
    return app;
  }
};

namespace ts {
// "lan-bridge-status" leaves `detail` out when a state has none.
template <>
struct TsType<lan_bridge::LanBridgeStatus> {
  static std::string name(Registry& r) {
    r.records.try_emplace("LanBridgeStatus", "  session_id: string;\n  state: string;\n  detail?: string;\n");
    return "LanBridgeStatus";
  }
};
}  // namespace ts

}  // namespace tarnwick::commands

namespace tarnwick::commands::lan_bridge_group {

inline constexpr CommandDef commands[] = {
    row<"lan_bridge_start_guest", Kind::async, &lan_bridge::lan_bridge_start_guest, "sessionId">(),
    row<"lan_bridge_start_host", Kind::async, &lan_bridge::lan_bridge_start_host, "sessionId", "lanPort">(),
    row<"lan_bridge_write", Kind::async, &lan_bridge::lan_bridge_write, "sessionId", "dataB64">(),
    row<"lan_bridge_stop", Kind::async, &lan_bridge::lan_bridge_stop, "sessionId?">(),
    row<"lan_bridge_guest_port", Kind::async, &lan_bridge::lan_bridge_guest_port, "sessionId?">(),
    row<"lan_bridge_guest_allow_forward", Kind::async, &lan_bridge::lan_bridge_guest_allow_forward, "sessionId">(),
    row<"get_local_lan_ip", Kind::async, &lan_bridge::get_local_lan_ip>(),
};

}  // namespace tarnwick::commands::lan_bridge_group
