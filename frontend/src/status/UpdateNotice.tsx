import { useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { useNativeEvent } from "../native/useNativeEvent";
import { Icon } from "../ui/Icon";
import { useToast } from "../ui/Toasts";
import "../ui/forms.css";
import "./status.css";

interface Update {
  version: string;
  date?: string | null;
  body?: string | null;
}

const isUpdate = (value: unknown): value is Update =>
  typeof value === "object" && value !== null && typeof (value as Update).version === "string";

// Offers a newer version. The start-up check usually finds it before the user
// is inside and listening, so the notice also asks once when it is shown.
export function UpdateNotice() {
  const toast = useToast();
  const [update, setUpdate] = useState<Update | null>(null);
  const [installing, setInstalling] = useState(false);
  useNativeEvent<Update>("update-available", ({ payload }) => {
    if (isUpdate(payload)) setUpdate(payload);
  });
  useEffect(() => {
    let mounted = true;
    invoke("check_for_updates").then(
      (offer) => {
        if (mounted && isUpdate(offer)) setUpdate((shown) => shown ?? offer);
      },
      (error) => console.warn("check_for_updates failed:", error),
    );
    return () => {
      mounted = false;
    };
  }, []);
  if (!update) return null;

  const later = () => setUpdate(null);
  const install = async () => {
    setInstalling(true);
    try {
      await invoke("install_update");
      toast({ title: "Update installed", description: "The app will restart to complete the update", status: "success", duration: 3000 });
    } catch (error) {
      toast({ title: "Update failed", description: errorText(error, "") || "Failed to install update", status: "error", duration: 5000 });
      setInstalling(false);
    }
  };

  return (
    <aside className="update-notice" role="dialog" aria-label="Update Available">
      <header className="update-notice__header">
        <h2>Update Available</h2>
        <button type="button" className="icon-button" aria-label="Close" title="Close" disabled={installing} onClick={later}>
          <Icon name="close" size={16} />
        </button>
      </header>
      <p className="update-notice__version">Version {update.version}</p>
      {update.body && (
        <section className="update-notice__body">
          <h3>What's New:</h3>
          <p className="line-clamp" style={{ ["--lines" as string]: 3 }}>
            {update.body}
          </p>
        </section>
      )}
      <div className="update-notice__buttons">
        <button type="button" className="button" disabled={installing} onClick={later}>
          Later
        </button>
        <button type="button" className="button button--primary" disabled={installing} aria-busy={installing} onClick={() => void install()}>
          {installing ? "Installing..." : "Update"}
        </button>
      </div>
    </aside>
  );
}
