import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { normalizeRoom } from "../../src/platform/readers";
import { useRoomLinks } from "../../src/rooms/useRoomLinks";
import { FakeConnection, setUpRooms, tearDownRooms } from "./fakeConnection";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeEach(() => setUpRooms());
afterEach(tearDownRooms);

const room = normalizeRoom({
  id: "r1",
  owner_user_id: "me",
  max_players: 4,
  members: [{ user_id: "me", nickname: "Me", role: "owner" }, { user_id: "m", nickname: "M", role: "member" }],
});

function Line({ onPeerChannelOpen }: { onPeerChannelOpen: (peer: string) => void }) {
  const links = useRoomLinks(room, "me", { onPeerChannelOpen });
  return <p>{`${links.link.status} ${links.link.connectionType ?? "-"} ${links.expectedPeerIds.join(",")}`}</p>;
}

it("shows the summed state, calls the latest handlers and ends the links on unmount", async () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  const first = vi.fn();
  const second = vi.fn();
  await act(async () => root.render(<Line onPeerChannelOpen={first} />));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(host.textContent).toBe("connecting - m");
  await act(async () => root.render(<Line onPeerChannelOpen={second} />));
  await act(async () => {
    FakeConnection.made[0].open("direct");
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(host.textContent).toBe("connected direct m");
  expect(first).not.toHaveBeenCalled();
  expect(second).toHaveBeenCalledWith("m", FakeConnection.made[0]);
  act(() => root.unmount());
  expect(FakeConnection.made.every((c) => c.closed)).toBe(true);
});
