import { useEffect, useRef, useState, type ReactNode } from "react";
import { useSettings } from "../frame/SettingsProvider";
import { SECRET_MASK } from "../frame/settingsRecord";
import { NEEDS_ACCOUNT_SERVICE } from "../native/deployment";
import { errorText } from "../native/errorText";
import { Field } from "../ui/Field";
import { SwitchField } from "../ui/SwitchField";
import { useToast } from "../ui/Toasts";
import { editedFields, EFFORTS, formFromSettings, PROVIDERS, providerOf, rebaseForm, settingsWithForm, type GeneralForm } from "./generalForm";
import { editSecret } from "./secretField";
import { SubscriptionToken } from "./SubscriptionToken";
import { ChatGptSignIn } from "./ChatGptSignIn";
import { useBusySubmit } from "./useBusySubmit";
import { useCloudSwitch } from "./useCloudSwitch";

// Provider, keys, models and the switches of the settings record. The form
// changes nothing until "Save", except the two switches that act at once. It
// is filled once the stored record has been read again, since another process
// may have changed it after the page last read it.
export function GeneralTab({ localInstall }: { localInstall: boolean }) {
  const { refresh } = useSettings();
  const [read, setRead] = useState(false);
  useEffect(() => {
    let live = true;
    void refresh().then(() => live && setRead(true));
    return () => {
      live = false;
    };
  }, [refresh]);
  if (!read) {
    return (
      <p className="settings-panel" role="status">
        Loading settings...
      </p>
    );
  }
  return <GeneralSettingsForm localInstall={localInstall} />;
}

function GeneralSettingsForm({ localInstall }: { localInstall: boolean }) {
  const { settings, update } = useSettings();
  const toast = useToast();
  const [form, setForm] = useState<GeneralForm>(() => formFromSettings(settings));
  const cloud = useCloudSwitch(!localInstall);
  // The record the form was filled from or last rebased onto: a field that
  // differs from it is one the user edited.
  const shown = useRef(settings);
  useEffect(() => {
    const before = shown.current;
    shown.current = settings;
    if (before !== settings) setForm((f) => rebaseForm(f, before, settings));
  }, [settings]);

  const set = <K extends keyof GeneralForm>(key: K, value: GeneralForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const provider = providerOf(form.api_choice);

  const switchAutostart = (on: boolean) =>
    update((stored) => ({ ...stored, auto_start: on })).catch((error) =>
      toast({ title: "Couldn't change autostart", description: errorText(error), status: "error", duration: 4000 }),
    );

  const save = useBusySubmit(async () => {
    const edits = editedFields(form, shown.current);
    try {
      await update((stored) => settingsWithForm(stored, edits));
      toast({ title: "Settings saved successfully", status: "success", duration: 2000 });
    } catch (error) {
      toast({ title: "Couldn't save settings", description: errorText(error), status: "error", duration: 5000 });
    }
  });

  return (
    <form className="settings-panel settings-panel--scroll" aria-label="General settings" onSubmit={save.onSubmit}>
      <SwitchField
        label="Autostart Vestrel:"
        note="Enable this option to automatically start the application on system startup."
        checked={settings.auto_start}
        onChange={(on) => void switchAutostart(on)}
      />
      <Field label="API Choice:" hint={provider.value === "proxy" && localInstall ? NEEDS_ACCOUNT_SERVICE : undefined}>
        <select value={form.api_choice} onChange={(e) => set("api_choice", e.target.value)}>
          {options(PROVIDERS)}
        </select>
      </Field>
      {provider.model && (
        <Field label="Model:">
          <input className="mono" value={form[provider.model]} placeholder={provider.defaultModel} onChange={(e) => set(provider.model!, e.target.value)} />
        </Field>
      )}
      {provider.value === "openai-codex" && (
        <Field
          label="Reasoning effort:"
          hint={
            <>
              Higher effort = better decisions on complex steps but slower responses and more billed minutes against your ChatGPT subscription. <code>gpt-5.5</code> clamps "minimal" to "low".
            </>
          }
        >
          <select value={form.openai_codex_reasoning_effort} onChange={(e) => set("openai_codex_reasoning_effort", e.target.value)}>
            {options(EFFORTS)}
          </select>
        </Field>
      )}
      {provider.key && (
        <Field label="API Key:">
          <input type="password" autoComplete="off" value={form[provider.key]} onChange={(e) => set(provider.key!, editSecret(form[provider.key!], e.target.value, SECRET_MASK))} />
        </Field>
      )}
      {provider.value === "claude-subscription" && <SubscriptionToken token={form.api_key_claude_oauth} onChange={(token) => set("api_key_claude_oauth", token)} />}
      {provider.value === "openai-codex" && <ChatGptSignIn />}
      {provider.defaultModel && <p className="note">{providerNote(provider.value, provider.defaultModel)}</p>}
      {provider.value === "proxy" && (
        <SwitchField
          label="Use Vestrel Pro Model:"
          note="Enable Pro model for more complex tasks requiring deeper reasoning. Pro model consumes minutes at 2x the base rate."
          checked={form.use_pro_model}
          onChange={(on) => set("use_pro_model", on)}
        />
      )}
      <SwitchField
        label="Store Task Data:"
        note="Automatically extract and store useful data (contacts, research, etc.) from completed tasks for future reference."
        checked={form.store_task_data}
        onChange={(on) => set("store_task_data", on)}
      />
      <SwitchField
        label="Use Cloud for browser tasks:"
        note={
          localInstall
            ? NEEDS_ACCOUNT_SERVICE
            : "When ON, browser-based work (web research, scraping, posting) runs on a cloud VM with your sticky Chrome profile, leaving your machine free. When OFF, the agent does everything locally — Chrome on this computer, focus stays here. Saves immediately."
        }
        checked={cloud.enabled}
        disabled={localInstall}
        onChange={cloud.change}
      />
      <div className="settings-panel__actions">
        <button type="submit" className="button button--primary" disabled={save.busy} aria-busy={save.busy}>
          {save.busy ? "Saving..." : "Save"}
        </button>
      </div>
    </form>
  );
}

function providerNote(choice: string, model: string): ReactNode {
  const blank = `Leave Model blank to use the default (${model}).`;
  if (choice === "openai-codex") return `Uses your ChatGPT Plus/Pro subscription. ${blank}`;
  if (choice === "claude-subscription")
    return (
      <>
        Uses your Claude Pro/Max subscription via the OAuth token from <code>claude setup-token</code>. {blank}
      </>
    );
  return blank;
}

function options(choices: { value: string; label: string }[]): ReactNode {
  return choices.map((c) => (
    <option key={c.value} value={c.value}>
      {c.label}
    </option>
  ));
}
