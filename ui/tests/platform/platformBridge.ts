// A fake bridge for the platform modules: the page origins name the platform at `base`; the
// application version answers when given; every other command is unknown.
import { setTransportForTests } from "../../src/bridge";
import { resetPageOriginsForTests } from "../../src/bridge/origins";

export function platformBridgeAt(base: string, version?: string) {
  resetPageOriginsForTests();
  setTransportForTests({
    invoke: async (cmd) => {
      if (cmd === "get_page_origins") return { platform_api: base };
      if (cmd === "plugin:app|version" && version) return version;
      throw `Command ${cmd} not found`;
    },
    listen: () => () => undefined,
  });
}
