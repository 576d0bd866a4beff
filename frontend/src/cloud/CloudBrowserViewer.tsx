import { useCallback, useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { useDeploymentValues } from "../native/deployment";
import { errorText } from "../native/errorText";
import { Icon } from "../ui/Icon";
import { Spinner } from "../ui/Spinner";
import { isAllowedViewerAddress } from "./viewerAddress";

type View = { kind: "loading" } | { kind: "shown"; url: string } | { kind: "failed"; message: string };

const NOT_YET = "DCV viewer URL not yet available — the VM may still be warming up.";
const NOT_ALLOWED = "The cloud browser address is not one of this app's viewer hosts.";
// The frame may write the clipboard and go full screen; reading the user's
// clipboard is allowed only while the user drives.
const FRAME_SANDBOX = "allow-scripts allow-same-origin allow-forms allow-pointer-lock";
const framePermissions = (driving: boolean) => (driving ? "clipboard-read; clipboard-write; fullscreen" : "clipboard-write; fullscreen");

// The address is checked once the deployment's viewer hosts are known.
function framedView(view: View, viewerUrls: readonly string[] | null | undefined): View {
  if (view.kind !== "shown") return view;
  if (viewerUrls === undefined) return { kind: "loading" };
  return isAllowedViewerAddress(view.url, viewerUrls ?? []) ? view : { kind: "failed", message: NOT_ALLOWED };
}

interface Props {
  runId: string;
  address: string | null;
  hostname: string | null;
  onHide(): void;
}

export function CloudBrowserViewer({ runId, address, hostname, onHide }: Props) {
  const deployment = useDeploymentValues();
  const [view, setView] = useState<View>({ kind: "loading" });
  const [driving, setDriving] = useState(false);
  const [busy, setBusy] = useState<"resume" | "stop" | null>(null);
  const [frameKey, setFrameKey] = useState(0);

  const fetchAddress = useCallback(async () => {
    setView({ kind: "loading" });
    try {
      const result = await invoke<{ url?: string | null } | null>("get_dcv_connection_url", { proxyExecutionRunId: runId });
      setView(result?.url ? { kind: "shown", url: result.url } : { kind: "failed", message: NOT_YET });
    } catch (error) {
      setView({ kind: "failed", message: errorText(error, "Failed to load viewer") });
    }
  }, [runId]);

  useEffect(() => {
    void fetchAddress();
  }, [fetchAddress]);

  const run = async (kind: "resume" | "stop") => {
    setBusy(kind);
    try {
      if (kind === "resume") {
        await invoke("complete_cloud_takeover", { proxyExecutionRunId: runId });
        setDriving(false);
      } else {
        await invoke("stop_cloud_execution", { proxyExecutionRunId: runId });
      }
    } catch (error) {
      console.error(kind === "resume" ? "Failed to resume agent after takeover" : "Failed to stop cloud execution", error);
    }
    setBusy(null);
  };

  const shown = framedView(view, deployment?.viewerUrls);
  const where = hostname || address;
  return (
    <div className={`cloud-viewer ${driving ? "cloud-viewer--driving" : ""}`}>
      <div className="cloud-viewer__header">
        <span className="cloud-viewer__title">
          {driving ? "You're driving" : "Cloud browser"}
          {where ? ` · ${where}` : ""}
        </span>
        {driving ? (
          <button type="button" className="button button--small" title="Hand control back to the agent" disabled={busy !== null} aria-busy={busy === "resume"} onClick={() => void run("resume")}>
            <Icon name="play" size={14} /> {busy === "resume" ? "Resuming..." : "Resume agent"}
          </button>
        ) : (
          <button type="button" className="button button--small" title="Take manual control of the browser" onClick={() => setDriving(true)}>
            <Icon name="hand" size={14} /> Take control
          </button>
        )}
        <button type="button" className="icon-button" aria-label="Reload viewer" title="Reload viewer" onClick={() => (shown.kind === "shown" ? setFrameKey((k) => k + 1) : void fetchAddress())}>
          <Icon name="replay" size={16} />
        </button>
        <button type="button" className="icon-button icon-button--danger" aria-label={busy === "stop" ? "Stopping..." : "Stop"} title="Stop the cloud run" disabled={busy !== null} aria-busy={busy === "stop"} onClick={() => void run("stop")}>
          <Icon name="stop" size={16} />
        </button>
        <button type="button" className="icon-button" aria-label="Hide panel" title="Hide (the run keeps going)" onClick={onHide}>
          <Icon name="close" size={16} />
        </button>
      </div>
      <div className="cloud-viewer__panel">
        {shown.kind === "loading" && (
          <div className="cloud-viewer__message" role="status">
            <Spinner /> Connecting to cloud browser…
          </div>
        )}
        {shown.kind === "failed" && (
          <div className="cloud-viewer__message">
            <p>{shown.message}</p>
            <p>The run is still progressing on the VM. You'll see step-by-step updates in the chat.</p>
            <button type="button" className="button" onClick={() => void fetchAddress()}>
              Retry
            </button>
          </div>
        )}
        {shown.kind === "shown" && (
          // Permissions are fixed when the frame loads, so a change of mode reloads it.
          <iframe key={`${frameKey}-${driving}`} className="cloud-viewer__frame" title="Cloud browser" src={shown.url} sandbox={FRAME_SANDBOX} allow={framePermissions(driving)} />
        )}
      </div>
    </div>
  );
}
