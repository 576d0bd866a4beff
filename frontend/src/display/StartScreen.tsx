import { useState, type ReactNode } from "react";
import logo from "../assets/logo-black.png";
import { PROMPT_CATEGORIES } from "./samplePrompts";

export function StartScreen({ input, onPrompt }: { input: ReactNode; onPrompt(prompt: string): void }) {
  const [category, setCategory] = useState<string | null>(null);
  const open = PROMPT_CATEGORIES.find((c) => c.key === category);
  return (
    <div className="start-screen">
      <img className="start-screen__logo" src={logo} alt="Vestrel" width={56} height={56} />
      <h1 className="start-screen__title">What can I help with?</h1>
      {input}
      <div className="start-screen__chips" role="group" aria-label="Sample prompts">
        {PROMPT_CATEGORIES.map((c) => (
          <button
            key={c.key}
            type="button"
            className={`chip chip--button ${c.key === category ? "chip--active" : ""}`}
            aria-pressed={c.key === category}
            onClick={() => setCategory(c.key === category ? null : c.key)}
          >
            {c.label}
          </button>
        ))}
      </div>
      {open && (
        <ul className="start-screen__prompts">
          {open.prompts.map((p) => (
            <li key={p}>
              <button type="button" className="sample-prompt" onClick={() => onPrompt(p)}>
                {p}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
