import { useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useAuth } from "../frame/useAuth";
import { Icon, type IconName } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { AccountTab } from "./AccountTab";
import { BotTab } from "./BotTab";
import { DISCORD, TELEGRAM } from "./botKinds";
import { GeneralTab } from "./GeneralTab";
import { RemoteTab, type RemoteAccess } from "./RemoteTab";
import { ToolsTab } from "./ToolsTab";
import { UsageTab } from "./UsageTab";
import "./settings.css";

const TABS: { label: string; icon: IconName }[] = [
  { label: "General", icon: "dots" },
  { label: "Remote", icon: "globe" },
  { label: "Telegram", icon: "send" },
  { label: "Discord", icon: "send" },
  { label: "Account", icon: "lock" },
  { label: "Tools", icon: "terminal" },
  { label: "Usage", icon: "list" },
];

// Mounted only while open, so every opening starts each tab afresh.
export function SettingsModal({ onClose, remote }: { onClose(): void; remote: RemoteAccess }) {
  const { localInstall = false } = useAuth();
  const [current, setCurrent] = useState(0);
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);

  const panels: ReactNode[] = [
    <GeneralTab localInstall={localInstall} />,
    <RemoteTab remote={remote} localInstall={localInstall} />,
    <BotTab kind={TELEGRAM} />,
    <BotTab kind={DISCORD} />,
    <AccountTab onSignedOut={onClose} />,
    <ToolsTab />,
    <UsageTab />,
  ];

  const move = (event: KeyboardEvent) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    const target = step !== undefined ? (current + step + TABS.length) % TABS.length : event.key === "Home" ? 0 : event.key === "End" ? TABS.length - 1 : null;
    if (target === null) return;
    event.preventDefault();
    setCurrent(target);
    tabs.current[target]?.focus();
  };

  return (
    <Modal
      title="Settings"
      onClose={onClose}
      closeIcon
      className="settings-modal"
      footer={
        <button type="button" className="button" onClick={onClose}>
          Close
        </button>
      }
    >
      <div className="settings-tabs" role="tablist" aria-label="Settings" onKeyDown={move}>
        {TABS.map((tab, i) => (
          <button
            key={tab.label}
            ref={(el) => {
              tabs.current[i] = el;
            }}
            type="button"
            role="tab"
            id={`settings-tab-${i}`}
            aria-selected={i === current}
            aria-controls={`settings-panel-${i}`}
            tabIndex={i === current ? 0 : -1}
            className="settings-tab"
            onClick={() => setCurrent(i)}
          >
            <Icon name={tab.icon} size={14} />
            {tab.label}
          </button>
        ))}
      </div>
      {/* Every tab stays mounted, so switching tabs keeps unsaved edits. */}
      {panels.map((panel, i) => (
        <div key={TABS[i].label} role="tabpanel" id={`settings-panel-${i}`} aria-labelledby={`settings-tab-${i}`} hidden={i !== current}>
          {panel}
        </div>
      ))}
    </Modal>
  );
}
