import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { ErrorBoundary, ProfileAvatar } from "../../src/components";
import { translatorFor } from "../../src/i18n";
import { LanguageProvider } from "../../src/state/contexts";
import { noteProfileIconChanged } from "../../src/components";
import { render } from "../support/render";

const inEnglish = (node: React.ReactNode) => (
  <LanguageProvider value={{ language: "en", setLanguage: () => undefined, t: translatorFor("en") }}>{node}</LanguageProvider>
);

afterEach(() => {
  vi.restoreAllMocks();
  setTransportForTests(null);
});

describe("ErrorBoundary", () => {
  it("shows its message in place of a part that throws, keeps its neighbours, logs once and draws the part again on reload", () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let broken = true;
    function Fragile() {
      if (broken) throw new Error("no shape");
      return <p data-part>drawn</p>;
    }
    const host = render(
      inEnglish(
        <>
          <header data-neighbour>title bar</header>
          <ErrorBoundary area="settings tab">
            <Fragile />
          </ErrorBoundary>
        </>,
      ),
    );
    const failure = host.querySelector('[data-render-failure="settings tab"]')!;
    expect(failure.getAttribute("role")).toBe("alert");
    expect(failure.textContent).toContain(translatorFor("en")("app.renderError.message"));
    expect(host.querySelector("[data-neighbour]")).not.toBeNull();
    const ours = logged.mock.calls.filter(([first]) => String(first).startsWith("The settings tab failed to draw"));
    expect(ours).toHaveLength(1);
    expect(ours[0][1]).toBeInstanceOf(Error);

    broken = false;
    act(() => host.querySelector<HTMLButtonElement>(".render-failure button")!.click());
    expect(host.querySelector("[data-part]")?.textContent).toBe("drawn");
    expect(host.querySelector("[data-render-failure]")).toBeNull();
  });

  it("keeps the message of a hidden part out of sight and draws into the element it is given", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const Throws = () => {
      throw new Error("x");
    };
    const host = render(
      inEnglish(
        <>
          <ErrorBoundary area="rooms tab" hidden>
            <Throws />
          </ErrorBoundary>
          <ErrorBoundary area="window content" className="main-body">
            <Throws />
          </ErrorBoundary>
        </>,
      ),
    );
    expect(host.querySelector<HTMLElement>('[data-render-failure="rooms tab"]')!.hidden).toBe(true);
    expect(host.querySelector('.main-body > [data-render-failure="window content"]')).not.toBeNull();
  });
});

describe("ProfileAvatar", () => {
  it("asks for the icon again when the profile's icon changes, also under the same stored path", async () => {
    const asked: string[] = [];
    let picture = "data:image/png;base64,AAAA";
    setTransportForTests({
      invoke: async (cmd, args) => {
        if (cmd !== "get_profile_icon_data_uri") throw `Command ${cmd} not found`;
        asked.push((args as { profileId: string }).profileId);
        return picture;
      },
      listen: () => () => undefined,
    });
    const host = render(
      <>
        <ProfileAvatar profile={{ id: "p1", name: "one", icon_path: "/x/icon.png" }} className="mp-avatar a" />
        <ProfileAvatar profile={{ id: "p1", name: "one" }} className="mp-avatar b" />
        <ProfileAvatar profile={{ id: "p2", name: "two" }} className="mp-avatar c" />
      </>,
    );
    await act(async () => undefined);
    expect(host.querySelector(".a img")!.getAttribute("src")).toBe(picture);
    expect(asked.sort()).toEqual(["p1", "p1", "p2"]);

    asked.length = 0;
    picture = "data:image/png;base64,BBBB";
    await act(async () => noteProfileIconChanged("p1"));
    expect(asked).toEqual(["p1", "p1"]);
    expect(host.querySelector(".a img")!.getAttribute("src")).toBe(picture);
    expect(host.querySelector(".b img")!.getAttribute("src")).toBe(picture);
  });
});
