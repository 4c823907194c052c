// The rooms tab's forms: creating a room, joining one, and the owner's game settings of the open room.
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { errorText } from "../../bridge";
import { getStoredAccessToken } from "../../platform/auth";
import type { PlatformRoom } from "../../platform/readers";
import { createRoom, joinRoom, updateRoom } from "../../rooms/roomsApi";
import type { Translator } from "../../i18n";
import type { ShowNotification } from "../host";
import { joinRequest, roomGameKeyOf, type BusyOp } from "./roomFormRules";
import { isRoomLoader, keepChoice, mergeRoom, passwordAcceptable, type RoomLoader } from "./roomsRules";
import { useVersionList } from "./useVersionList";

type Run = (op: Exclude<BusyOp, null>, body: () => Promise<void>) => Promise<void>;

export function useCreateForm(notify: ShowNotification, t: Translator, run: Run, enterRoom: (room: PlatformRoom) => Promise<void>) {
  const [createOpen, setCreateOpen] = useState(false);
  const [createName, setCreateName] = useState("");
  const [createLoader, setCreateLoader] = useState<RoomLoader>("vanilla");
  const [createVersion, setCreateVersion] = useState("");
  const [createVisibility, setCreateVisibility] = useState<"public" | "private">("public");
  const [createPassword, setCreatePassword] = useState("");
  const createList = useVersionList(createLoader, createOpen, (e) => notify("error", errorText(e)));
  useEffect(() => {
    if (createOpen) setCreateVersion((v) => keepChoice(createList.options, v));
  }, [createOpen, createList.options]);

  const openCreate = () => {
    setCreateName("");
    setCreateLoader("vanilla");
    setCreateVersion("");
    setCreateVisibility("public");
    setCreatePassword("");
    setCreateOpen(true);
  };
  const chooseVisibility = (v: "public" | "private") => {
    setCreateVisibility(v);
    if (v === "public") setCreatePassword("");
  };
  const submitCreate = async () => {
    if (!getStoredAccessToken()) return notify("warning", t("rooms.toast.signInFirst"));
    if (createVisibility === "private" && !passwordAcceptable(createPassword)) return notify("warning", t("rooms.toast.passwordRequired"));
    if (!createVersion) return notify("warning", t("rooms.toast.versionRequired"));
    await run("create", async () => {
      const room = await createRoom({
        name: createName.trim() || undefined,
        visibility: createVisibility,
        password: createVisibility === "private" ? createPassword.trim() : undefined,
        gameVersion: createVersion,
        loader: createLoader,
      });
      notify("success", t("rooms.toast.created"));
      setCreateOpen(false);
      await enterRoom(room);
    });
  };
  return {
    open: createOpen,
    setOpen: setCreateOpen,
    openForm: openCreate,
    name: createName,
    setName: setCreateName,
    loader: createLoader,
    setLoader: setCreateLoader,
    version: createVersion,
    setVersion: setCreateVersion,
    options: createList.options,
    optionsLoading: createList.loading,
    visibility: createVisibility,
    chooseVisibility,
    password: createPassword,
    setPassword: setCreatePassword,
    submit: submitCreate,
  };
}

export function useJoinForm(notify: ShowNotification, t: Translator, run: Run, enterRoom: (room: PlatformRoom) => Promise<void>) {
  const [joinOpen, setJoinOpen] = useState(false);
  const [joinTarget, setJoinTarget] = useState("");
  const [joinPassword, setJoinPassword] = useState("");
  const join = async (target: string, password: string | null, op: Exclude<BusyOp, null>) => {
    await run(op, async () => {
      const room = await joinRoom(target, password);
      notify("success", t("rooms.toast.joined"));
      setJoinTarget("");
      setJoinPassword("");
      setJoinOpen(false);
      await enterRoom(room);
    });
  };
  const submitJoin = async () => {
    const request = joinRequest(joinTarget, joinPassword);
    if (request) await join(request.target, request.password, "join");
  };
  const joinFriendRoom = (room: PlatformRoom) => join(room.id, null, `join:${room.id}`);
  return {
    joinForm: { open: joinOpen, setOpen: setJoinOpen, target: joinTarget, setTarget: setJoinTarget, password: joinPassword, setPassword: setJoinPassword, submit: submitJoin },
    joinFriendRoom,
  };
}

type SetRooms = Dispatch<SetStateAction<PlatformRoom[]>>;

export function useRoomGameForm(
  selectedRoom: PlatformRoom | null,
  ownerOfOpenRoom: boolean,
  notify: ShowNotification,
  t: Translator,
  run: Run,
  applyGame: (room: PlatformRoom | null) => void,
  setOwnRooms: SetRooms,
  setFriendsRooms: SetRooms,
) {
  const [gameLoader, setGameLoader] = useState<RoomLoader>("vanilla");
  const [gameVersion, setGameVersion] = useState("");
  const gameList = useVersionList(gameLoader, ownerOfOpenRoom, () => undefined);
  const roomGameKey = selectedRoom ? roomGameKeyOf(selectedRoom) : "";
  useEffect(() => {
    if (!selectedRoom) return;
    const loader = selectedRoom.loader?.trim() ?? "";
    setGameLoader(isRoomLoader(loader) ? loader : "vanilla");
    setGameVersion(selectedRoom.game_version?.trim() ?? "");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [roomGameKey]);
  useEffect(() => {
    if (gameList.options.length > 0) setGameVersion((v) => keepChoice(gameList.options, v, v));
  }, [gameList.options]);
  const saveGame = async () => {
    if (!selectedRoom) return;
    if (!gameVersion) return notify("warning", t("rooms.toast.versionRequired"));
    await run("update-game", async () => {
      const room = await updateRoom(selectedRoom.id, { gameVersion, loader: gameLoader });
      if (room) {
        setOwnRooms((l) => mergeRoom(l, room));
        setFriendsRooms((l) => mergeRoom(l, room));
        applyGame(room);
      }
      notify("success", t("rooms.toast.gameUpdated"));
    });
  };
  return { loader: gameLoader, setLoader: setGameLoader, version: gameVersion, setVersion: setGameVersion, options: gameList.options, loading: gameList.loading, save: saveGame };
}
