import { useEffect, useState } from "react";
import type { AutomationScript } from "../automation/types";
import { invoke } from "../native/bridge";
import { useAuth } from "../frame/useAuth";
import { NEEDS_ACCOUNT_SERVICE, useDeploymentValues } from "../native/deployment";
import { errorText } from "../native/errorText";
import { CopyButton } from "../ui/CopyButton";
import { Modal } from "../ui/Modal";
import { Spinner } from "../ui/Spinner";
import { useToast } from "../ui/Toasts";
import { communityToken } from "./communityClient";
import { SHARE_CATEGORIES, shareLink } from "./sharedTask";
import { CommunityUnavailable } from "./CommunityUnavailable";
import { useCommunityClient } from "./useCommunity";
import "./community.css";

const MODERATION_PREFIX = "Content moderation failed: ";

// Why this installation cannot share, said before the form; null while it can
// (or while the deployment values are still unknown).
function whyNoSharing(configured: boolean | null, localInstall: boolean): string | null {
  if (configured === false) return "This installation has no community service configured, so tasks cannot be shared.";
  if (configured === null || communityToken() !== null) return null;
  return localInstall ? NEEDS_ACCOUNT_SERVICE : "Sharing needs the sign-in of your account, which this session does not hold; sign in again to share.";
}

// Shares one of the user's task plans with the community; opened from a
// plan's options menu.
export function ShareTaskDialog({ planId, onClose }: { planId: number; onClose(): void }) {
  const client = useCommunityClient();
  const { localInstall } = useAuth();
  const unavailable = whyNoSharing(client ? client.configured : null, localInstall === true);
  const websiteUrl = useDeploymentValues()?.websiteUrl ?? null;
  const toast = useToast();
  const [plan, setPlan] = useState<AutomationScript | null>(null);
  const [shareName, setShareName] = useState("");
  const [category, setCategory] = useState("general");
  const [visibility, setVisibility] = useState<"private" | "public">("private");
  const [sharing, setSharing] = useState(false);
  const [shared, setShared] = useState<{ token: string; link: string | null } | null>(null);

  useEffect(() => {
    let active = true;
    invoke<AutomationScript>("get_automation_script", { automationId: planId }).then(
      (p) => active && setPlan(p),
      (error) => {
        toast({ title: "Failed to share task", description: errorText(error), status: "error", duration: 8000 });
        onClose();
      },
    );
    return () => {
      active = false;
    };
  }, [planId, toast, onClose]);

  const share = async () => {
    if (!plan || !client) return;
    if (!shareName.trim()) {
      toast({ title: "Please enter a display name", status: "warning", duration: 3000 });
      return;
    }
    setSharing(true);
    try {
      const answer = await client.shareAutomation({
        shareName: shareName.trim(),
        automationName: plan.name,
        objective: plan.objective ?? "",
        nlDescription: plan.nl_description ?? "",
        generalizedScript: JSON.stringify({ steps: plan.steps }),
        category,
        visibility,
      });
      setShared({ token: answer.shareToken, link: shareLink(websiteUrl, answer.shareToken) });
      toast({ title: "Task shared successfully!", description: visibility === "public" ? "Your task is now publicly available" : "Your task is shared privately", status: "success", duration: 5000 });
    } catch (error) {
      const message = errorText(error);
      if (message.includes("Content moderation failed")) toast({ title: "Task Rejected", description: message.replace(MODERATION_PREFIX, ""), status: "error", duration: 8000 });
      else toast({ title: "Failed to share task", description: message, status: "error", duration: 8000 });
    }
    setSharing(false);
  };

  if (unavailable) {
    return (
      <Modal title="Share Task" onClose={onClose} footer={<button type="button" className="button" onClick={onClose}>Close</button>}>
        <CommunityUnavailable reason={unavailable} />
      </Modal>
    );
  }
  if (shared) {
    const text = shared.link ?? shared.token;
    return (
      <Modal title="Share Task" onClose={onClose} footer={<button type="button" className="button button--primary" onClick={onClose}>Done</button>}>
        <div className="share-form">
          <p>Your task has been shared successfully!</p>
          <label className="field">
            <span className="field__label">{shared.link ? "Share Link" : "Share Token"}</span>
            <span className="share-form__link">
              <input readOnly value={text} onFocus={(e) => e.target.select()} />
              <CopyButton label="Copy link" text={() => text} />
            </span>
          </label>
          <p className="field__help">{visibility === "public" ? "This task is now publicly available in the community browser" : "Only people with this link can access your task"}</p>
        </div>
      </Modal>
    );
  }
  return (
    <Modal
      title="Share Task"
      onClose={onClose}
      footer={
        <>
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="button button--primary" disabled={!plan || !client || sharing} aria-busy={sharing} onClick={() => void share()}>
            {sharing ? "Sharing..." : "Share"}
          </button>
        </>
      }
    >
      {!plan ? (
        <Spinner label="Loading task" />
      ) : (
        <div className="share-form">
          <p>Share your task with others or keep it private for yourself</p>
          <label className="field">
            <span className="field__label">Display Name *</span>
            <input value={shareName} placeholder="Enter your name or alias" onChange={(e) => setShareName(e.target.value)} />
            <span className="field__help">This name will be shown as the creator</span>
          </label>
          <label className="field">
            <span className="field__label">Category</span>
            <select value={category} onChange={(e) => setCategory(e.target.value)}>
              {SHARE_CATEGORIES.map((c) => (
                <option key={c} value={c.toLowerCase()}>
                  {c}
                </option>
              ))}
            </select>
          </label>
          <fieldset className="field">
            <legend className="field__label">Visibility</legend>
            <label>
              <input type="radio" name="visibility" checked={visibility === "private"} onChange={() => setVisibility("private")} /> Private — Only accessible to you and via direct link
            </label>
            <label>
              <input type="radio" name="visibility" checked={visibility === "public"} onChange={() => setVisibility("public")} /> Public — Visible to everyone in the community
            </label>
          </fieldset>
          <div className="share-form__task">
            <strong>Task: {plan.name}</strong>
            {plan.objective && <p>{plan.objective}</p>}
          </div>
        </div>
      )}
    </Modal>
  );
}
