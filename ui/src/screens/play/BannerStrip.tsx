// The news banners at the top of the Play tab: cached ones at once, then the fresh list; one banner
// after another every 15 seconds.
import { useEffect, useState } from "react";
import { openUrl } from "../../bridge";
import { Button, Skeleton } from "../../components";
import { useTranslator } from "../../state/contexts";
import { isAbortError } from "../../state/deadline";
import { cachedBanners, loadBanners, resolveNewsAsset, stripBanners, type NewsBanner } from "./news";

export const BANNER_ROTATE_MS = 15_000;

export interface BannerStripProps {
  enabled: boolean;
  fillPane?: boolean;
  /** Starts the game into a banner's server; absent when the tab offers no server launch. */
  onPlayServer?: (address: string) => void;
  busy: boolean;
  launching: boolean;
}

type StripState = { banners: NewsBanner[]; loading: boolean; failed: boolean };

export function BannerStrip({ enabled, fillPane, onPlayServer, busy, launching }: BannerStripProps) {
  const t = useTranslator();
  const [state, setState] = useState<StripState>({ banners: [], loading: false, failed: false });
  const [index, setIndex] = useState(0);

  useEffect(() => {
    if (!enabled) {
      setState({ banners: [], loading: false, failed: false });
      return;
    }
    const cached = stripBanners(cachedBanners() ?? []);
    const showedCached = cached.length > 0;
    setState({ banners: cached, loading: !showedCached, failed: false });
    setIndex(0);
    const controller = new AbortController();
    loadBanners(controller.signal).then(
      (list) => {
        setState({ banners: stripBanners(list), loading: false, failed: false });
        setIndex(0);
      },
      (e) => {
        if (isAbortError(e) || controller.signal.aborted) return;
        console.error("Launcher banners failed to load:", e);
        setState((s) => ({ ...s, loading: false, failed: !showedCached }));
      },
    );
    return () => controller.abort();
  }, [enabled]);

  const count = state.banners.length;
  useEffect(() => {
    if (count < 2) return;
    const timer = setInterval(() => setIndex((i) => (i + 1) % count), BANNER_ROTATE_MS);
    return () => clearInterval(timer);
  }, [count]);

  if (!enabled) return null;
  const banner = count > 0 ? state.banners[index % count] : null;
  const cls = `play-banner glass-panel ${fillPane ? "play-banner-pane" : ""}`.trim();

  if (state.loading && !banner) {
    return (
      <section className={cls} data-testid="play-banner" data-state="loading" aria-label={t("play.banner.loading")}>
        <Skeleton className="play-banner-skeleton" />
      </section>
    );
  }
  if (state.failed && !banner) {
    return (
      <section className={cls} data-testid="play-banner" data-state="failed">
        <div className="play-banner-text">
          <div className="ui-subtitle">{t("play.banner.loadFailedTitle")}</div>
          <div className="ui-caption">{t("play.banner.loadFailedHint")}</div>
        </div>
      </section>
    );
  }
  if (!banner) {
    return (
      <section className={cls} data-testid="play-banner" data-state="empty">
        <div className="play-banner-text ui-caption">{t("play.banner.empty")}</div>
      </section>
    );
  }
  const title = typeof banner.title === "string" ? banner.title : "";
  const subtitle = typeof banner.subtitle === "string" ? banner.subtitle : "";
  // Only web pages are opened: the news file comes from outside.
  const link = typeof banner.link === "string" && /^https?:\/\//i.test(banner.link.trim()) ? banner.link.trim() : "";
  return (
    <section className={cls} data-testid="play-banner" data-state="banner" data-index={index % count}>
      <img className="play-banner-image" src={resolveNewsAsset(banner.imageUrl)} alt={title || t("play.banner.defaultAlt")} />
      <div className="play-banner-shade" aria-hidden="true" />
      <div className="play-banner-text">
        {title ? <div className="ui-title play-banner-title">{title}</div> : null}
        {subtitle ? <div className="ui-body play-banner-subtitle">{subtitle}</div> : null}
        {(banner.ip && onPlayServer) || link ? (
          <div className="play-banner-actions">
            {banner.ip && onPlayServer ? (
              <Button size="sm" data-testid="banner-play" disabled={busy} loading={launching} onClick={() => onPlayServer(banner.ip as string)}>
                {t("play.banner.play")}
              </Button>
            ) : null}
            {link ? (
              <Button size="sm" variant="secondary" data-testid="banner-link" onClick={() => void openLink(link)}>
                {t("play.banner.learnMore")} ↗
              </Button>
            ) : null}
          </div>
        ) : null}
      </div>
    </section>
  );
}

/** A banner's page, in the system browser, and in a new window without a referrer where that fails. */
async function openLink(link: string) {
  try {
    await openUrl(link);
  } catch {
    window.open(link, "_blank", "noopener,noreferrer");
  }
}
