import type { Toast } from "../ui/Toasts";

// What an editor of a stored record saves. Another process (the command-line
// tool, a run that re-plans, a chat bot) or another part of the window (the
// sidebar's switch) may change the record while the editor is open, so a save
// lays the user's edits over the record as stored now, never the editor's
// older copy over everything.

// Whether two values of a field are the same.
export type SameValue = (a: unknown, b: unknown) => boolean;

// Values compared as the native side stores them: lists and objects by content.
export const sameValue: SameValue = (a, b) => a === b || (typeof a === "object" && typeof b === "object" && JSON.stringify(a) === JSON.stringify(b));

// The fields of `form` that differ from the record it was filled from.
export function editedFields<T extends object>(form: T, filledFrom: T, same: SameValue = sameValue): Partial<T> {
  const edited: Partial<T> = {};
  for (const key of Object.keys(form) as (keyof T)[]) {
    if (!same(form[key], filledFrom[key])) edited[key] = form[key];
  }
  return edited;
}

export interface SavedOver<T> {
  // The record to store.
  record: T;
  // A field the user edited was also changed elsewhere after the editor opened
  // the record: the user's edit is stored over that change.
  changedElsewhere: boolean;
}

// The record to store when the editor, opened on `opened`, holds `form` and
// the record is `stored` now. A field the user edited takes the form's value;
// so does a field nobody changed meanwhile, in the form's own spelling, as a
// save always wrote it; a field changed elsewhere that the user left keeps the
// stored value.
export function overStored<T extends { updated_at: string }>(stored: T, opened: T, form: Partial<T>, same: SameValue = sameValue): SavedOver<T> {
  const edits = editedFields(form, opened, same);
  const record = { ...stored };
  let overwrote = false;
  for (const key of Object.keys(form) as (keyof T)[]) {
    const changed = !same(stored[key], opened[key]);
    if (key in edits) overwrote ||= changed;
    if (key in edits || !changed) record[key] = form[key] as T[keyof T];
  }
  return { record, changedElsewhere: overwrote && stored.updated_at !== opened.updated_at };
}

export const CHANGED_ELSEWHERE: Toast = {
  title: "This record was changed elsewhere while you edited it; your changes were saved over it.",
  status: "warning",
  duration: 6000,
};
