// A loopback stand-in for the product's platform service: accounts with unsigned tokens, friends,
// presence, launcher sessions, statistics, notifications, achievements and rooms over REST, and the
// `/ws` socket that pushes events and relays the rooms' signalling. Every answer comes from the
// routes table below; a test seeds the state through the helpers, scripts failures with `script`,
// and reads what arrived in `requests` and `frames`.
//
//   const fake = await startFakePlatform({ emailCode: "123456" });
//   const alice = fake.addUser({ nickname: "Alice" });
//   fake.makeFriends(alice, fake.addUser({ nickname: "Bob" }));
//   await withShell(fake.shellOptions({ as: alice }), ...);       // the fake bridge, signed in
//   await withRealShell({ env: fake.env, storage: fake.storageFor(alice) }, ...); // the real back end
//   await eventually(() => assert.ok(fake.connected(alice)));     // frames need an open socket
//   fake.setPresence("Bob", { activity: { kind: "launcher" } });  // pushed to Bob's friends
import { createServer } from "node:http";
import { randomUUID } from "node:crypto";
import { WebSocketServer } from "ws";

export const SOCKET_PROTOCOL = "mctarnwick.bearer";

// The page's storage keys of the platform session.
export const STORAGE_KEYS = {
  access: "mctarnwick:api_access_token_v1",
  refresh: "mctarnwick:api_refresh_token_v1",
  nickname: "mctarnwick:api_nickname_v1",
};

// The service's achievements; "five_friends" is one the page hides.
const ACHIEVEMENTS = [
  ["welcome", "Welcome aboard", "Create your Tarnwick platform account."],
  ["identity_linked", "Identity confirmed", "Link an Ely.by or Microsoft Minecraft account."],
  ["first_friend", "Making friends", "Add your first friend on Tarnwick."],
  ["five_friends", "Popular", "Have five friends on Tarnwick."],
  ["first_launch", "Into the world", "Launch Minecraft from Tarnwick for the first time."],
  ["ten_launches", "Regular", "Launch the game 10 times."],
  ["fifty_launches", "Can't stop", "Launch the game 50 times."],
  ["hour_played", "Time flies", "Play for a total of 1 hour."],
  ["ten_hours", "Dedicated", "Play for a total of 10 hours."],
  ["first_room", "Host", "Create your first room."],
  ["first_join", "Guest", "Join someone else's room."],
  ["room_invite", "Come over", "Invite a friend to a room."],
  ["theme_submit", "Stylist", "Submit a custom launcher theme."],
];

const b64url = (v) => Buffer.from(JSON.stringify(v)).toString("base64url");

/** An unsigned JWT ("alg": "none") with the given payload. */
export function unsignedJwt(payload) {
  return `${b64url({ alg: "none", typ: "JWT" })}.${b64url(payload)}.`;
}

/** The payload of a token this fake issued, or null. */
export function jwtPayload(token) {
  try {
    return JSON.parse(Buffer.from(String(token).split(".")[1], "base64url").toString());
  } catch {
    return null;
  }
}

// ---- answers ----

const ok = (body, status = 200) => ({ status, body });
const fail = (status, error) => ({ status, body: { error } });
const none = () => ({ status: 204 });
const text = (v) => (typeof v === "string" ? v.trim() : "");

/**
 * Starts the fake. Options: `tokenLifetime` (seconds an access token lives, default 3600),
 * `emailCode` (null: sign-up needs no code; a text: the code the service "mails"), `discord`
 * (whether Discord sign-in is offered), `deleteAvailable` (false answers the deletion "not found"),
 * `turn` and `iceServers` (the answers of "/network/turn" and "/rtc/ice-servers"), `peerEvents`
 * (peer_join/peer_leave to a room's other members when a member's socket opens or closes, default
 * true), `linkCheck` (a function of a link's body giving an error text to refuse it, say when the
 * provider token does not prove the account), `now` (the service's clock in milliseconds). The
 * options stay changeable as `config`.
 */
export async function startFakePlatform(options = {}) {
  const config = {
    tokenLifetime: 3600,
    emailCode: null,
    discord: false,
    deleteAvailable: true,
    turn: { urls: [], username: "", password: "" },
    iceServers: { ice_servers: [] },
    peerEvents: true,
    now: () => Date.now(),
    ...options,
  };
  const iso = () => new Date(config.now()).toISOString();

  const state = {
    users: new Map(), // id -> {id, nickname, email, password, is_sponsor, ely_username, mc_uuid, created_at}
    accessTokens: new Map(), // token -> {sub, exp (ms), revoked}
    refreshTokens: new Map(), // token -> user id (removed when used)
    friends: new Map(), // user id -> Set of user ids
    requests: [], // {id, from, to, created_at}
    notifications: [], // {id, user_id, type, payload, read_at, created_at}
    achievements: new Map(), // user id -> Map code -> unlocked_at
    presence: new Map(), // user id -> {online, last_seen, activity}
    launcherSessions: new Map(), // id -> {id, user_id, device_name, platform, launcher_version, created_at, last_ping_at, closed_at}
    stats: new Map(), // user id -> {launches, playtime_seconds}
    emailCodes: new Map(), // e-mail -> code sent
    discordSessions: new Map(), // id -> {status: "pending" | "done", user_id, is_new_user}
    rooms: new Map(), // id -> room (see createRoomFor)
    sockets: new Map(), // user id -> Set of open sockets
    candidatePolicy: new Map(), // "a|b" (sorted user ids) or "*" -> "loopback" | "none" | "relay"
  };
  /**
   * Every HTTP request but preflights: {method, path, query, headers, body, bearer, userId, at,
   * status (once answered), dropped (when a script dropped it)}.
   */
  const requests = [];
  /** Every socket frame: {dir: "in" | "out", userId, type, payload}; relayed ones marked `relayed`. */
  const frames = [];
  /** Every socket handshake: {userId, protocols, refused (status) | opened, closedAt}. */
  const connections = [];
  /** ICE candidates not relayed: {from, to, candidate, why}. */
  const droppedCandidates = [];
  /** Every access and refresh token handed out, for tests that look for them where they must not be. */
  const issued = [];
  const scripts = new Map();

  // ---- users and tokens ----

  const userByNickname = (n) => [...state.users.values()].find((u) => u.nickname.toLowerCase() === text(n).toLowerCase());
  const userByLogin = (login) => {
    const l = text(login).toLowerCase();
    return [...state.users.values()].find((u) => u.nickname.toLowerCase() === l || (u.email ?? "").toLowerCase() === l);
  };

  /** A user; `achievements` lists the codes already unlocked (an account has "welcome"). */
  function addUser({ id = randomUUID(), nickname, email = `${nickname.toLowerCase()}@example.test`, password = "password123", is_sponsor = false, ely_username = null, mc_uuid = null, achievements = ["welcome"] } = {}) {
    const user = { id, nickname, email, password, is_sponsor, ely_username, mc_uuid, created_at: iso() };
    state.users.set(id, user);
    state.friends.set(id, new Set());
    for (const code of achievements) unlock(id, code, { quiet: true });
    return user;
  }

  const user = (who) => (typeof who === "string" ? (state.users.get(who) ?? userByNickname(who)) : who);

  function issueTokens(who, { lifetime = config.tokenLifetime } = {}) {
    const u = user(who);
    const exp = config.now() + lifetime * 1000;
    const access = unsignedJwt({ sub: u.id, nickname: u.nickname, exp: Math.floor(exp / 1000), iat: Math.floor(config.now() / 1000), jti: randomUUID() });
    const refresh = `rt-${randomUUID()}`;
    state.accessTokens.set(access, { sub: u.id, exp, revoked: false, refresh });
    state.refreshTokens.set(refresh, u.id);
    issued.push(access, refresh);
    return { access_token: access, refresh_token: refresh, token_type: "bearer", expires_in: lifetime };
  }

  /** The user a bearer token stands for, or null (unknown, revoked, expired, or the user gone). */
  function bearerUser(token) {
    const t = token && state.accessTokens.get(token);
    if (!t || t.revoked || t.exp <= config.now()) return null;
    return state.users.get(t.sub) ?? null;
  }

  const publicProfile = (u) => ({ user_id: u.id, id: u.id, nickname: u.nickname, is_sponsor: u.is_sponsor, ely_username: u.ely_username, mc_uuid: u.mc_uuid });
  const ownProfile = (u) => ({ ...publicProfile(u), email: u.email, created_at: u.created_at });

  // ---- social state ----

  const friendsOf = (id) => state.friends.get(id) ?? new Set();
  // The seeding helpers unlock achievements quietly (no notification); the service's own routes
  // announce them.
  function makeFriends(a, b, { quiet = true } = {}) {
    const [x, y] = [user(a).id, user(b).id];
    friendsOf(x).add(y);
    friendsOf(y).add(x);
    for (const id of [x, y]) {
      if (friendsOf(id).size >= 1) unlock(id, "first_friend", { quiet });
      if (friendsOf(id).size >= 5) unlock(id, "five_friends", { quiet });
    }
  }

  function presenceOf(id) {
    const p = state.presence.get(id);
    return { user_id: id, online: Boolean(p?.online), last_seen: p?.last_seen ?? null, activity: p?.online ? (p.activity ?? null) : null };
  }
  /** Sets a user's presence and tells their friends ("presence_updated"). */
  function setPresence(who, { online = true, activity = null, last_seen = iso() } = {}) {
    const id = user(who).id;
    const was = Boolean(state.presence.get(id)?.online);
    state.presence.set(id, { online, activity, last_seen });
    for (const f of friendsOf(id)) {
      if (online && !was) sendFrame(f, { type: "user_online", payload: { user_id: id } });
      if (!online && was) sendFrame(f, { type: "user_offline", payload: { user_id: id, last_seen } });
      sendFrame(f, { type: "presence_updated", payload: { presence: presenceOf(id) } });
    }
  }

  function notify(who, type, payload = {}, { read = false } = {}) {
    const id = user(who).id;
    const n = { id: randomUUID(), user_id: id, type, payload, read_at: read ? iso() : null, created_at: iso() };
    state.notifications.push(n);
    sendFrame(id, { type: "notification", payload: { id: n.id, notification_type: type, payload } });
    return n;
  }

  function unlock(who, code, { quiet = false } = {}) {
    const id = typeof who === "string" ? who : who.id;
    const mine = state.achievements.get(id) ?? new Map();
    state.achievements.set(id, mine);
    if (mine.has(code)) return;
    mine.set(code, iso());
    const entry = ACHIEVEMENTS.find(([c]) => c === code);
    if (!quiet && state.users.has(id)) notify(id, "achievement", { code, title: entry?.[1] ?? code });
  }
  const achievementsOf = (id) =>
    ACHIEVEMENTS.map(([code, title, description]) => {
      const at = state.achievements.get(id)?.get(code) ?? null;
      return { code, title, description, unlocked: at !== null, unlocked_at: at };
    });

  function statsOf(id) {
    const s = state.stats.get(id) ?? { launches: 0, playtime_seconds: 0 };
    state.stats.set(id, s);
    return s;
  }

  // ---- rooms ----

  const memberIds = (room) => room.members.map((m) => m.user_id);
  const isMember = (room, id) => memberIds(room).includes(id);
  const online = (id) => (state.sockets.get(id)?.size ?? 0) > 0 || Boolean(state.presence.get(id)?.online);

  /** A room as `viewer` sees it: the password only for a private room's owner, as `join_code`. */
  function roomView(room, viewer) {
    const members = room.members.map((m) => {
      const u = state.users.get(m.user_id);
      return { user_id: m.user_id, nickname: u?.nickname ?? "?", role: m.role, is_sponsor: Boolean(u?.is_sponsor), online: online(m.user_id), ely_username: u?.ely_username ?? null, mc_uuid: u?.mc_uuid ?? null, joined_at: m.joined_at };
    });
    return {
      id: room.id,
      owner_user_id: room.owner_user_id,
      name: room.name,
      visibility: room.visibility,
      is_private: room.visibility === "private",
      invite_only: false,
      join_code: room.visibility === "private" && viewer === room.owner_user_id ? room.password : null,
      max_players: room.max_players,
      member_count: room.members.length,
      status: room.status,
      members,
      created_at: room.created_at,
      session_started_at: room.session.started_at,
      world_name: room.world_name,
      game_version: room.game_version,
      loader: room.loader,
    };
  }

  function createRoomFor(owner, body = {}, { quiet = true } = {}) {
    const id = user(owner).id;
    const visibility = body.visibility === "private" ? "private" : "public";
    const room = {
      id: randomUUID(),
      owner_user_id: id,
      name: text(body.name) || `${state.users.get(id).nickname}'s room`,
      visibility,
      password: visibility === "private" ? text(body.password) : null,
      max_players: Number.isInteger(body.max_players) ? Math.min(16, Math.max(2, body.max_players)) : 8,
      status: "open",
      members: [{ user_id: id, role: "owner", joined_at: iso() }],
      invited: new Set(),
      created_at: iso(),
      world_name: text(body.world_name) || null,
      game_version: text(body.game_version) || null,
      loader: text(body.loader) || null,
      session: null,
    };
    room.session = { id: randomUUID(), room_id: room.id, host_user_id: id, state: "waiting", created_at: iso(), started_at: null, connection_type: null, fail_reason: null, closed_at: null };
    state.rooms.set(room.id, room);
    unlock(id, "first_room", { quiet });
    roomEvent(room, "room_created", { room_id: room.id });
    return room;
  }

  function addMember(room, who, { quiet = true } = {}) {
    const id = user(who).id;
    if (!isMember(room, id)) room.members.push({ user_id: id, role: "member", joined_at: iso() });
    if (room.members.length >= room.max_players) room.status = "full";
    room.invited.delete(id);
    unlock(id, "first_join", { quiet });
    roomEvent(room, "room_member_joined", { room_id: room.id, user_id: id }, id);
    roomEvent(room, "room_updated", roomView(room, null));
  }

  function removeMember(room, id) {
    room.members = room.members.filter((m) => m.user_id !== id);
    if (room.status === "full" && room.members.length < room.max_players) room.status = "open";
    roomEvent(room, "room_member_left", { room_id: room.id, user_id: id });
    sendFrame(id, { type: "room_member_left", payload: { room_id: room.id, user_id: id } });
    roomEvent(room, "room_updated", roomView(room, null));
  }

  function closeRoom(room) {
    const were = memberIds(room);
    room.status = "closed";
    room.session.state = "closed";
    room.session.closed_at = iso();
    roomEvent(room, "room_closed", { room_id: room.id }, null, were);
    room.members = [];
  }

  /** A room frame to its members (but `except`) and to the owner's friends. */
  function roomEvent(room, type, payload, except = null, members = memberIds(room)) {
    const to = new Set([...members, ...friendsOf(room.owner_user_id)]);
    to.delete(except);
    for (const id of to) sendFrame(id, { type, payload });
  }

  /** The room a join names: its id, else an open room of that name, else a private room whose password it is. */
  function findRoomToJoin(body) {
    if (text(body.room_id)) return state.rooms.get(text(body.room_id).toLowerCase()) ?? null;
    const name = text(body.name).toLowerCase();
    if (!name) return null;
    const live = [...state.rooms.values()].filter((r) => r.status !== "closed");
    return live.find((r) => r.name.toLowerCase() === name) ?? live.find((r) => r.visibility === "private" && r.password === text(body.name)) ?? null;
  }

  const roomsFor = (id) => [...state.rooms.values()].filter((r) => r.status !== "closed" && isMember(r, id));

  // ---- the socket ----

  /** Sends a frame to every open socket of `who`; a frame for a user without one is lost (logged with delivered 0). */
  function sendFrame(who, frame) {
    const id = typeof who === "string" ? who : who.id;
    const open = [...(state.sockets.get(id) ?? [])];
    frames.push({ dir: "out", userId: id, type: frame.type, payload: frame.payload, delivered: open.length });
    for (const ws of open) ws.send(JSON.stringify(frame));
    return open.length;
  }

  /** Closes the sockets of one user (every user when none is named) without a closing handshake. */
  function dropSockets(who) {
    const ids = who === undefined ? [...state.sockets.keys()] : [user(who).id];
    let n = 0;
    for (const id of ids) for (const ws of state.sockets.get(id) ?? []) (ws.terminate(), n++);
    return n;
  }

  const linkKey = (a, b) => [a, b].sort().join("|");
  /** How candidates between two users (or all, without users) are relayed: "loopback", "relay" or "none". */
  function setCandidatePolicy(mode, users = null) {
    state.candidatePolicy.set(users ? linkKey(user(users[0]).id, user(users[1]).id) : "*", mode);
  }

  // "candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ..."
  function candidateVerdict(from, to, candidate) {
    const line = text(candidate?.candidate);
    if (!line) return null; // the end of the candidates
    const parts = line.replace(/^a=/, "").split(/\s+/);
    const address = parts[4];
    const type = parts[parts.indexOf("typ") + 1];
    const mode = state.candidatePolicy.get(linkKey(from, to)) ?? state.candidatePolicy.get("*") ?? "loopback";
    if (mode === "none") return "dropped for this link";
    if (address !== "127.0.0.1") return `address ${address} is not 127.0.0.1`;
    if (mode === "relay" && type !== "relay") return `type ${type} while only relay candidates pass`;
    return null;
  }

  const SIGNALS = new Set(["offer", "answer", "ice_candidate"]);
  function onSocketMessage(id, raw) {
    let frame;
    try {
      frame = JSON.parse(String(raw));
    } catch {
      frames.push({ dir: "in", userId: id, type: null, payload: String(raw) });
      return;
    }
    const type = frame?.type;
    const payload = frame?.payload && typeof frame.payload === "object" ? frame.payload : {};
    const entry = { dir: "in", userId: id, type, payload };
    frames.push(entry);
    if (type === "heartbeat") {
      const p = state.presence.get(id);
      if (p?.online) p.last_seen = iso();
      sendFrame(id, { type: "heartbeat_ack", payload: { server_time: iso() } });
      return;
    }
    const room = state.rooms.get(text(payload.room_id).toLowerCase());
    if (SIGNALS.has(type)) {
      const to = text(payload.to_user_id);
      // The service checks the sender itself and never passes on a claimed one.
      if (!room || !isMember(room, id) || !isMember(room, to)) return void (entry.refused = "not both in the room");
      if (type === "ice_candidate") {
        const why = candidateVerdict(id, to, payload.candidate);
        if (why) {
          droppedCandidates.push({ from: id, to, candidate: payload.candidate, why });
          return void (entry.refused = why);
        }
      }
      entry.relayed = true;
      sendFrame(to, { type, payload: { ...payload, from_user_id: id } });
      return;
    }
    if (type === "peer_ready") {
      if (!room || !isMember(room, id)) return void (entry.refused = "not in the room");
      entry.relayed = true;
      for (const other of memberIds(room)) if (other !== id) sendFrame(other, { type, payload: { room_id: room.id, user_id: id, from_user_id: id } });
      return;
    }
    if ((type === "connection_established" || type === "connection_failed") && room && isMember(room, id)) {
      const s = room.session;
      if (type === "connection_established") {
        s.state = "connected";
        s.connection_type = text(payload.connection_type) || null;
        s.started_at ??= iso();
      } else {
        s.state = "failed";
        s.fail_reason = text(payload.reason) || null;
      }
      roomEvent(room, "room_updated", roomView(room, null));
    }
  }

  function peerFrame(room, id, type) {
    for (const other of memberIds(room)) if (other !== id) sendFrame(other, { type, payload: { room_id: room.id, user_id: id } });
  }
  function peerEvent(id, type) {
    if (config.peerEvents) for (const room of roomsFor(id)) peerFrame(room, id, type);
  }

  // ---- the routes ----
  // Each row: method, path pattern (":name" binds a segment), whether a valid bearer is needed, and
  // the handler of {body, params, me (the bearer's user), req}.
  const routes = [
    ["GET", "/auth/email/status", false, () => ok({ required: config.emailCode !== null })],
    ["POST", "/auth/email/send-code", false, ({ body }) => {
      const email = text(body.email).toLowerCase();
      if (!email.includes("@")) return fail(400, "invalid email");
      if (config.emailCode === null) return fail(400, "email verification is not configured");
      state.emailCodes.set(email, config.emailCode);
      return ok({ sent: true });
    }],
    ["POST", "/auth/register", false, ({ body }) => {
      const nickname = text(body.nickname);
      const email = text(body.email).toLowerCase();
      const password = typeof body.password === "string" ? body.password : "";
      if (nickname.length < 3) return fail(400, "nickname too short");
      if (!email.includes("@")) return fail(400, "invalid email");
      if (password.length < 8) return fail(400, "password too short");
      if ([...state.users.values()].some((u) => u.email.toLowerCase() === email)) return fail(409, "email already registered");
      if (userByNickname(nickname)) return fail(409, "nickname already taken");
      if (config.emailCode !== null) {
        const code = text(body.verification_code);
        if (!code) return fail(400, "verification code required");
        if (state.emailCodes.get(email) !== code) return fail(400, "invalid verification code");
        state.emailCodes.delete(email);
      }
      return ok(issueTokens(addUser({ nickname, email, password })), 201);
    }],
    ["POST", "/auth/login", false, ({ body }) => {
      const u = userByLogin(body.login);
      if (!u || u.password !== body.password) return fail(401, "invalid login or password");
      return ok(issueTokens(u));
    }],
    ["POST", "/auth/refresh", false, ({ body }) => {
      const id = state.refreshTokens.get(text(body.refresh_token));
      if (!id || !state.users.has(id)) return fail(401, "invalid refresh token");
      state.refreshTokens.delete(text(body.refresh_token)); // rotated: a refresh token works once
      return ok(issueTokens(id));
    }],
    ["POST", "/auth/logout", true, ({ req }) => {
      const t = state.accessTokens.get(req.bearer);
      t.revoked = true;
      state.refreshTokens.delete(t.refresh);
      return none();
    }],
    ["POST", "/auth/delete-account", true, ({ body, me }) => {
      if (!config.deleteAvailable) return fail(404, "not found");
      if (body.password !== me.password) return fail(401, "invalid password");
      state.users.delete(me.id);
      for (const f of friendsOf(me.id)) friendsOf(f).delete(me.id);
      return none();
    }],
    ["GET", "/me", true, ({ me }) => ok(ownProfile(me))],
    ["PATCH", "/me", true, ({ body, me }) => {
      const nickname = text(body.nickname);
      if (nickname.length < 3) return fail(400, "nickname too short");
      const other = userByNickname(nickname);
      if (other && other.id !== me.id) return fail(409, "nickname already taken");
      me.nickname = nickname;
      return ok(ownProfile(me));
    }],
    ["POST", "/identities/link", true, ({ body, me }) => {
      const provider = text(body.provider);
      const uuid = text(body.provider_uuid);
      if (provider !== "minecraft" && provider !== "ely") return fail(400, "unknown provider");
      if (!/^[0-9a-f]{32}$/.test(uuid)) return fail(400, "invalid provider uuid");
      if (!text(body.provider_access_token)) return fail(400, "provider access token required");
      const key = provider === "ely" ? "ely_uuid" : "mc_uuid";
      if ([...state.users.values()].some((u) => u.id !== me.id && u[key] === uuid)) return fail(409, "identity already linked to another account");
      const refused = config.linkCheck?.(body);
      if (refused) return fail(403, refused);
      me[key] = uuid;
      if (provider === "ely") me.ely_username = text(body.provider_username) || me.ely_username;
      unlock(me.id, "identity_linked");
      return ok({ linked: true, provider });
    }],
    ["GET", "/auth/discord/status", false, () => ok({ enabled: config.discord })],
    ["POST", "/auth/discord/start", false, () => {
      if (!config.discord) return fail(400, "discord auth is not configured");
      const id = randomUUID();
      state.discordSessions.set(id, { status: "pending" });
      return ok({ authorize_url: `${url}/discord/authorize?session=${id}`, session_id: id });
    }],
    // The browser's side of the Discord sign-in: visiting the address finishes it for `nickname`.
    ["GET", "/discord/authorize", false, ({ req }) => {
      const done = completeDiscord(req.query.session, { nickname: req.query.nickname || "DiscordUser" });
      return done ? { status: 200, body: "Signed in. You may close this window.", type: "text/plain" } : fail(404, "discord session not found");
    }],
    ["GET", "/auth/discord/poll/:id", false, ({ params }) => {
      const s = state.discordSessions.get(params.id);
      if (!s) return fail(404, "discord session not found");
      if (s.status === "pending") return ok({ status: "pending" });
      state.discordSessions.delete(params.id);
      return ok({ status: "ok", ...issueTokens(s.user_id), is_new_user: s.is_new_user });
    }],

    ["GET", "/users/:id", true, ({ params }) => {
      const u = state.users.get(params.id);
      return u ? ok(publicProfile(u)) : fail(404, "user not found");
    }],
    ["GET", "/users/:id/achievements", true, ({ params }) =>
      state.users.has(params.id) ? ok({ achievements: achievementsOf(params.id) }) : fail(404, "user not found")],
    ["GET", "/friends", true, ({ me }) => ok({ friends: [...friendsOf(me.id)].map((id) => publicProfile(state.users.get(id))) })],
    ["GET", "/friends/requests", true, ({ me }) => {
      const view = (r) => {
        const from = state.users.get(r.from);
        const to = state.users.get(r.to);
        return { request_id: r.id, from_user_id: r.from, from_nickname: from.nickname, from_is_sponsor: from.is_sponsor, from_ely_username: from.ely_username, from_mc_uuid: from.mc_uuid, to_user_id: r.to, to_nickname: to.nickname, created_at: r.created_at };
      };
      return ok({ incoming_requests: state.requests.filter((r) => r.to === me.id).map(view), outgoing_requests: state.requests.filter((r) => r.from === me.id).map(view) });
    }],
    ["POST", "/friends/requests", true, ({ body, me }) => {
      const to = userByNickname(body.to_nickname);
      if (!to) return fail(404, "user not found");
      if (to.id === me.id) return fail(400, "cannot send a friend request to yourself");
      if (friendsOf(me.id).has(to.id)) return fail(409, "already friends");
      const existing = state.requests.find((r) => r.from === me.id && r.to === to.id);
      if (existing) return ok({ request_id: existing.id, already_exists: true });
      const r = addFriendRequest(me, to);
      return ok({ request_id: r.id, already_exists: false }, 201);
    }],
    ["POST", "/friends/requests/:id/accept", true, ({ params, me }) => {
      const r = state.requests.find((x) => x.id === params.id && x.to === me.id);
      if (!r) return fail(404, "friend request not found");
      state.requests = state.requests.filter((x) => x !== r && !(x.from === r.to && x.to === r.from));
      makeFriends(r.from, r.to, { quiet: false });
      sendFrame(r.from, { type: "friend_request_accepted", payload: { request_id: r.id, user_id: me.id } });
      notify(r.from, "friend_accept", { friend_nickname: me.nickname });
      return none();
    }],
    ["POST", "/friends/requests/:id/reject", true, ({ params, me }) => {
      const r = state.requests.find((x) => x.id === params.id && x.to === me.id);
      if (!r) return fail(404, "friend request not found");
      state.requests = state.requests.filter((x) => x !== r);
      return none();
    }],
    ["DELETE", "/friends/:id", true, ({ params, me }) => {
      if (!friendsOf(me.id).has(params.id)) return fail(404, "friend not found");
      friendsOf(me.id).delete(params.id);
      friendsOf(params.id).delete(me.id);
      sendFrame(params.id, { type: "friend_removed", payload: { user_id: me.id } });
      return none();
    }],

    ["POST", "/presence/heartbeat", true, ({ body, me }) => {
      if (!body.activity || typeof body.activity !== "object") return fail(400, "activity required");
      setPresence(me, { online: true, activity: body.activity });
      return ok({ presence: presenceOf(me.id) });
    }],
    ["POST", "/presence/offline", true, ({ me }) => {
      setPresence(me, { online: false });
      return none();
    }],
    ["GET", "/presence/friends", true, ({ me }) => ok({ presence: [...friendsOf(me.id)].map(presenceOf) })],
    ["POST", "/launcher/sessions", true, ({ body, me }) => {
      const s = { id: randomUUID(), user_id: me.id, device_name: text(body.device_name), platform: text(body.platform), launcher_version: text(body.launcher_version) || null, created_at: iso(), last_ping_at: iso(), closed_at: null };
      state.launcherSessions.set(s.id, s);
      return ok({ session: s }, 201);
    }],
    ["POST", "/launcher/sessions/:id/ping", true, ({ params, me }) => {
      const s = state.launcherSessions.get(params.id);
      if (!s || s.user_id !== me.id || s.closed_at) return fail(404, "launcher session not found");
      s.last_ping_at = iso();
      return ok({ session: s });
    }],
    ["POST", "/launcher/sessions/:id/close", true, ({ params, me }) => {
      const s = state.launcherSessions.get(params.id);
      if (!s || s.user_id !== me.id) return fail(404, "launcher session not found");
      s.closed_at ??= iso();
      return ok({ session: s });
    }],
    ["POST", "/stats/report", true, ({ body, me }) => {
      const s = statsOf(me.id);
      if (body.launched === true) s.launches++;
      else if (Number.isInteger(body.playtime_seconds_delta) && body.playtime_seconds_delta > 0) s.playtime_seconds += body.playtime_seconds_delta;
      else return fail(400, "nothing to report");
      const goals = [["first_launch", s.launches >= 1], ["ten_launches", s.launches >= 10], ["fifty_launches", s.launches >= 50], ["hour_played", s.playtime_seconds >= 3600], ["ten_hours", s.playtime_seconds >= 36000]];
      for (const [code, reached] of goals) if (reached) unlock(me.id, code);
      return ok({ stats: { ...s } });
    }],

    ["GET", "/notifications", true, ({ me }) =>
      ok({ notifications: state.notifications.filter((n) => n.user_id === me.id).reverse().map(({ user_id, ...n }) => n) })],
    ["PATCH", "/notifications/read-all", true, ({ me }) => {
      for (const n of state.notifications) if (n.user_id === me.id) n.read_at ??= iso();
      return none();
    }],
    ["PATCH", "/notifications/:id/read", true, ({ params, me }) => {
      const n = state.notifications.find((x) => x.id === params.id && x.user_id === me.id);
      if (!n) return fail(404, "notification not found");
      n.read_at ??= iso();
      return none();
    }],
    ["GET", "/achievements", true, ({ me }) => ok({ achievements: achievementsOf(me.id) })],

    ["GET", "/rooms", true, ({ me }) => ok({ rooms: roomsFor(me.id).map((r) => roomView(r, me.id)) })],
    ["GET", "/rooms/friends", true, ({ me }) => {
      const mine = friendsOf(me.id);
      const rooms = [...state.rooms.values()].filter((r) => r.status !== "closed" && mine.has(r.owner_user_id));
      return ok({ rooms: rooms.map((r) => roomView(r, me.id)) });
    }],
    ["POST", "/rooms", true, ({ body, me }) => {
      if (body.visibility === "private" && !text(body.password)) return fail(400, "password required for a private room");
      if (text(body.password).length > 64) return fail(400, "password too long");
      return ok({ room: roomView(createRoomFor(me, body, { quiet: false }), me.id) }, 201);
    }],
    ["POST", "/rooms/join", true, ({ body, me }) => {
      const room = findRoomToJoin(body);
      if (!room) return fail(404, "room not found");
      if (room.status === "closed") return fail(409, "room is closed");
      if (isMember(room, me.id)) return ok({ room: roomView(room, me.id) });
      if (room.members.length >= room.max_players) return fail(409, "room is full");
      const byPassword = text(body.password) || (room.name.toLowerCase() === text(body.name).toLowerCase() ? "" : text(body.name));
      if (room.visibility === "private" && !room.invited.has(me.id) && byPassword !== room.password) return fail(403, "invalid room password");
      addMember(room, me, { quiet: false });
      return ok({ room: roomView(room, me.id) });
    }],
    ["POST", "/rooms/leave", true, ({ body, me }) => {
      const room = state.rooms.get(text(body.room_id).toLowerCase());
      if (!room || !isMember(room, me.id)) return fail(404, "room not found");
      const target = text(body.user_id) || me.id;
      if (target !== me.id && room.owner_user_id !== me.id) return fail(403, "only the owner can remove members");
      if (!isMember(room, target)) return fail(404, "member not found");
      if (target === room.owner_user_id) closeRoom(room);
      else removeMember(room, target);
      return none();
    }],
    ["POST", "/rooms/invite", true, ({ body, me }) => {
      const room = state.rooms.get(text(body.room_id).toLowerCase());
      if (!room || !isMember(room, me.id)) return fail(404, "room not found");
      const to = userByNickname(body.nickname);
      if (!to) return fail(404, "user not found");
      if (!friendsOf(me.id).has(to.id)) return fail(403, "you can only invite friends");
      room.invited.add(to.id);
      sendFrame(to.id, { type: "room_invite", payload: { room_id: room.id } });
      notify(to.id, "room_invite", { from_nickname: me.nickname, room_id: room.id, room_name: room.name });
      unlock(me.id, "room_invite");
      return ok({ room: roomView(room, me.id) });
    }],
    ["GET", "/rooms/:id", true, ({ params, me }) => {
      const room = state.rooms.get(params.id.toLowerCase());
      if (!room || (room.visibility === "private" && !isMember(room, me.id))) return fail(404, "room not found");
      return ok({ room: roomView(room, me.id) });
    }],
    ["PATCH", "/rooms/:id", true, ({ params, body, me }) => {
      const room = state.rooms.get(params.id.toLowerCase());
      if (!room || !isMember(room, me.id)) return fail(404, "room not found");
      if (room.owner_user_id !== me.id) return fail(403, "only the owner can change the room");
      if (typeof body.name === "string") room.name = text(body.name) || room.name;
      if (typeof body.world_name === "string") room.world_name = text(body.world_name) || null;
      for (const k of ["game_version", "loader"]) if (text(body[k])) room[k] = text(body[k]);
      roomEvent(room, "room_updated", roomView(room, null));
      return ok({ room: roomView(room, me.id) });
    }],
    ["DELETE", "/rooms/:id", true, ({ params, me }) => {
      const room = state.rooms.get(params.id.toLowerCase());
      if (!room || !isMember(room, me.id)) return fail(404, "room not found");
      if (room.owner_user_id !== me.id) return fail(403, "only the owner can close the room");
      closeRoom(room);
      return none();
    }],
    ["GET", "/rooms/:id/session", true, ({ params, me }) => {
      const room = state.rooms.get(params.id.toLowerCase());
      if (!room || !isMember(room, me.id)) return fail(404, "room not found");
      return ok({ session: room.session });
    }],
    ["GET", "/network/turn", true, () => ok(config.turn)],
    ["GET", "/rtc/ice-servers", true, () => ok(config.iceServers)],
  ];

  function addFriendRequest(from, to) {
    const [f, t] = [user(from), user(to)];
    const r = { id: randomUUID(), from: f.id, to: t.id, created_at: iso() };
    state.requests.push(r);
    sendFrame(t.id, { type: "friend_request_created", payload: { request_id: r.id, from_user_id: f.id } });
    notify(t.id, "friend_request", { from_nickname: f.nickname });
    return r;
  }

  function completeDiscord(sessionId, { nickname }) {
    const id = sessionId ?? [...state.discordSessions.entries()].find(([, s]) => s.status === "pending")?.[0];
    const s = id && state.discordSessions.get(id);
    if (!s || s.status !== "pending") return false;
    const known = userByNickname(nickname);
    const u = known ?? addUser({ nickname, email: `${nickname.toLowerCase()}@discord.test`, password: randomUUID() });
    Object.assign(s, { status: "done", user_id: u.id, is_new_user: !known });
    return true;
  }

  function match(method, path) {
    const segs = path.split("/");
    for (const [m, pattern, auth, handler] of routes) {
      if (m !== method) continue;
      const ps = pattern.split("/");
      if (ps.length !== segs.length) continue;
      const params = {};
      const bind = (p, i) => {
        try {
          params[p.slice(1)] = decodeURIComponent(segs[i]);
          return true;
        } catch {
          return false; // a malformed escape matches nothing
        }
      };
      if (ps.every((p, i) => (p.startsWith(":") ? bind(p, i) : p === segs[i]))) return { auth, handler, params };
    }
    return null;
  }

  /** The next scripted answer for a request, if any: keys are "METHOD /path" or "/path". */
  function scripted(method, path) {
    for (const key of [`${method} ${path}`, path]) {
      const queue = scripts.get(key);
      if (queue?.length) return queue.shift();
    }
    return null;
  }

  const cors = (req) => ({
    "access-control-allow-origin": req.headers.origin ?? "*",
    "access-control-allow-headers": "Authorization, Content-Type",
    "access-control-allow-methods": "GET, POST, PATCH, DELETE, OPTIONS",
    "access-control-max-age": "600",
    vary: "Origin",
  });
  const bearerOf = (req) => {
    const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? "");
    return m ? m[1] : null;
  };

  async function answer(req, res, raw) {
    const u = new URL(req.url, "http://fake");
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors(req));
      return res.end();
    }
    let body = null;
    const textBody = raw.toString();
    try {
      body = textBody ? JSON.parse(textBody) : null;
    } catch {
      body = textBody;
    }
    const bearer = bearerOf(req);
    const me = bearerUser(bearer);
    const logged = { method: req.method, path: u.pathname, query: Object.fromEntries(u.searchParams), headers: req.headers, body, bearer, userId: me?.id ?? null, at: config.now() };
    requests.push(logged);
    const send = (status, payload, type = "application/json") => {
      logged.status = status;
      res.writeHead(status, { ...cors(req), ...(status === 204 ? {} : { "content-type": type }) });
      res.end(status === 204 ? undefined : typeof payload === "string" ? payload : JSON.stringify(payload));
    };
    const script = scripted(req.method, u.pathname);
    if (script) {
      if (script.delay) await new Promise((r) => setTimeout(r, script.delay));
      if (script.drop) {
        logged.dropped = true;
        return req.socket.destroy();
      }
      if (script.status) return send(script.status, script.body ?? "", script.type);
    }
    const route = match(req.method, u.pathname);
    if (!route) return send(404, { error: "not found" });
    if (route.auth && !me) return send(401, { error: "unauthorized" });
    if (body !== null && typeof body !== "object") return send(400, { error: "invalid JSON body" });
    const a = await route.handler({ body: body ?? {}, params: route.params, me, req: logged });
    send(a.status ?? 200, a.body ?? "", a.type);
  }

  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () =>
      answer(req, res, Buffer.concat(chunks)).catch((e) => {
        if (!res.headersSent) res.writeHead(500, { "content-type": "application/json", ...cors(req) });
        res.end(JSON.stringify({ error: String(e?.stack ?? e) }));
      }),
    );
  });

  const wss = new WebSocketServer({ noServer: true, handleProtocols: (protocols) => (protocols.has(SOCKET_PROTOCOL) ? SOCKET_PROTOCOL : false) });
  server.on("upgrade", (req, socket, head) => {
    const path = new URL(req.url, "http://fake").pathname;
    const protocols = String(req.headers["sec-websocket-protocol"] ?? "").split(",").map((p) => p.trim()).filter(Boolean);
    const token = protocols[0] === SOCKET_PROTOCOL ? protocols[1] : null;
    const me = bearerUser(token);
    const record = { userId: me?.id ?? null, protocols, at: config.now() };
    connections.push(record);
    const refuse = (status) => {
      record.refused = status;
      socket.end(`HTTP/1.1 ${status} ${status === 401 ? "Unauthorized" : "Refused"}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
    };
    const script = scripted("GET", path);
    if (script?.drop) return void ((record.refused = "dropped"), socket.destroy());
    if (script?.status) return refuse(script.status);
    if (path !== "/ws") return refuse(404);
    // A refused token ends the handshake before the socket opens.
    if (!me) return refuse(401);
    wss.handleUpgrade(req, socket, head, (ws) => {
      record.opened = true;
      const set = state.sockets.get(me.id) ?? new Set();
      state.sockets.set(me.id, set);
      const first = set.size === 0;
      set.add(ws);
      ws.on("message", (data) => onSocketMessage(me.id, data));
      ws.on("close", () => {
        record.closedAt = config.now();
        set.delete(ws);
        if (set.size > 0) return;
        peerEvent(me.id, "peer_leave");
        // A user whose last socket closed is offline, as the service has it, whatever the last
        // heartbeat said.
        if (state.presence.get(me.id)?.online) setPresence(me, { online: false });
      });
      if (first) peerEvent(me.id, "peer_join");
    });
  });

  /** The page's storage entries of a signed-in `who` (tokens issued now). */
  function storageFor(who, tokenOptions) {
    const t = issueTokens(who, tokenOptions);
    return { [STORAGE_KEYS.access]: t.access_token, [STORAGE_KEYS.refresh]: t.refresh_token, [STORAGE_KEYS.nickname]: user(who).nickname };
  }

  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}`;

  return {
    url,
    wsUrl: `${url.replace(/^http/, "ws")}/ws`,
    config,
    state,
    requests,
    frames,
    connections,
    droppedCandidates,
    issued,
    /** The address table the page asks for, with the platform at this fake (and `extra` over it). */
    origins: (extra = {}) => originsFor(url, extra),
    /** A fake-bridge table entry pointing the page at this fake. */
    bridgeEntry: (extra = {}) => ({ get_page_origins: { ok: originsFor(url, extra) } }),
    /**
     * Options of fake-bridge's `openShell`/`withShell` for a page that talks to this fake: the
     * address table (the page reaches the fake as it is, a loopback address), and with `as`, that
     * user signed in (tokens issued now, with `tokenOptions`).
     */
    shellOptions({ as, tokenOptions, table = {}, storage = {}, ...rest } = {}) {
      return {
        ...rest,
        table: { get_page_origins: { ok: originsFor(url) }, ...table },
        storage: { ...(as ? storageFor(as, tokenOptions) : {}), ...storage },
      };
    },
    /** The launcher's environment pointing the real back end at this fake. */
    env: { PLATFORM_API_BASE_URL: url },
    addUser,
    issueTokens,
    storageFor,
    /** Makes every access token of `who` (all users without one) unusable: the next call answers 401. */
    revokeAccess(who) {
      const id = who === undefined ? null : user(who).id;
      for (const t of state.accessTokens.values()) if (id === null || t.sub === id) t.revoked = true;
    },
    user,
    makeFriends,
    addFriendRequest,
    setPresence,
    notify,
    unlock,
    createRoom: (owner, body) => roomView(createRoomFor(owner, body), user(owner).id),
    joinRoom: (roomId, who) => addMember(state.rooms.get(roomId), who),
    leaveRoom: (roomId, who) => removeMember(state.rooms.get(roomId), user(who).id),
    roomView: (roomId, viewer) => roomView(state.rooms.get(roomId), viewer && user(viewer).id),
    completeDiscord,
    /** Tells the room's other members that `who`'s link went away ("peer_leave") or came ("peer_join"). */
    peerLeave: (roomId, who) => peerFrame(state.rooms.get(roomId), user(who).id, "peer_leave"),
    peerJoin: (roomId, who) => peerFrame(state.rooms.get(roomId), user(who).id, "peer_join"),
    sendFrame,
    dropSockets,
    /** Whether `who` has an open socket. */
    connected: (who) => (state.sockets.get(user(who).id)?.size ?? 0) > 0,
    setCandidatePolicy,
    /** Sets the answers of "/network/turn" and "/rtc/ice-servers". */
    setIce({ turn, iceServers } = {}) {
      if (turn) config.turn = turn;
      if (iceServers) config.iceServers = iceServers;
    },
    /**
     * The next calls to `path` ("/auth/refresh", or "POST /auth/refresh" for one method; "/ws" for
     * the socket's handshake) take these answers in turn: {status, body} answers so (a text body as
     * is, else JSON), {drop: true} closes the connection unanswered, {delay: ms} waits first. A
     * client repeats a request once (a POST too) when a connection it reused closes before any
     * answer, so a dropped call may arrive a second time and take the next answer.
     */
    script(path, answers) {
      scripts.set(path, [...(scripts.get(path) ?? []), ...answers]);
    },
    /** The logged requests to `path` (and `method`, when given). */
    calls: (path, method) => requests.filter((r) => r.path === path && (!method || r.method === method)),
    close: () =>
      new Promise((r) => {
        for (const c of wss.clients) c.terminate();
        wss.close();
        server.close(r);
        server.closeAllConnections();
      }),
  };
}

/** Runs `body(fake)` with a fake platform started for it, closed afterwards. */
export async function withFakePlatform(a, b) {
  // Either (body, options) or (options, body): the function is the body.
  const [body, options] = typeof a === "function" ? [a, b] : [b, a ?? {}];
  const fake = await startFakePlatform(options);
  try {
    return await body(fake);
  } finally {
    await fake.close();
  }
}

/** The page's address table with the platform service at `platformUrl`, every other origin unreachable. */
export function originsFor(platformUrl, extra = {}) {
  const nowhere = "http://127.0.0.1:9";
  return {
    news: `${nowhere}/`,
    news_mirror: `${nowhere}/`,
    platform_api: platformUrl,
    modrinth_api: nowhere,
    ely_account: nowhere,
    ely_auth: nowhere,
    ely_skins: nowhere,
    skin_render: nowhere,
    forge_mirror: nowhere,
    ...extra,
  };
}
