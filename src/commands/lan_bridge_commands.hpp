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

// The session commands only take the table's lock, bind a listener or start a task: none waits, so
// they run on the task pool beside the sessions they serve, never behind a full blocking pool.
inline constexpr CommandDef commands[] = {
    task_row<"lan_bridge_start_guest", &lan_bridge::lan_bridge_start_guest, "sessionId", "paced?">(),
    task_row<"lan_bridge_start_host", &lan_bridge::lan_bridge_start_host, "sessionId", "lanPort", "paced?">(),
    row<"lan_bridge_write", Kind::async, &lan_bridge::lan_bridge_write, "sessionId", "dataB64">(),
    row<"lan_bridge_write_batch", Kind::async, &lan_bridge::lan_bridge_write_batch, "sessionId", "chunksB64">(),
    task_row<"lan_bridge_ack_reads", &lan_bridge::lan_bridge_ack_reads, "sessionId", "bytes", "chunks", "fresh?">(),
    task_row<"lan_bridge_stop", &lan_bridge::lan_bridge_stop, "sessionId?">(),
    task_row<"lan_bridge_guest_port", &lan_bridge::lan_bridge_guest_port, "sessionId?">(),
    task_row<"lan_bridge_guest_allow_forward", &lan_bridge::lan_bridge_guest_allow_forward, "sessionId">(),
    row<"get_local_lan_ip", Kind::async, &lan_bridge::get_local_lan_ip>(),
};

}  // namespace tarnwick::commands::lan_bridge_group
