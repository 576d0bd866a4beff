/*
 * Keeps the two system prompts of the summary engine as constant raw strings, each behind a
 * function that returns a view of it. The recording prompt asks for a JSON object with the
 * automation's id and name, a "steps" array and a "suggested_questions" array. reply.cpp splits
 * that array off from the stored script and counts placeholders such as HEADLINE_ and
 * EMAIL_ADDRESS in the answer. The description prompt asks for a numbered Markdown list built from
 * a JSON script of the recorded interactions.
 */
#include "engine/automation_summary_engine/prompts.hpp"

namespace engine::automation_summary_engine {

// Returns the instructions that turn the recording digest into a reusable script. Each step the
// model returns carries step_number, app_name, action, element_info, screen_context and
// raw_action. Raw actions take the forms TYPE:element:text, CLICK:element, MEMORY_SAVE:content and
// PRESS:keys. Several form fields typed in a row join into one TYPE, with ::: between the
// element:text pairs, as in TYPE:5:EMAIL_ADDRESS:::8:PASSWORD.
std::string_view recording_analysis_prompt() {
    // The PROMPT delimiter lets the text hold quotes, braces and parentheses, because the literal
    // ends only at a closing parenthesis followed by PROMPT and a quote. Element descriptions must
    // stay verbatim while run-specific values become placeholders. The copy rules and the
    // generalization framework decide whether a copy becomes a MEMORY_SAVE step or stays a cmd+c
    // press, and whether a later paste becomes a TYPE step. The model may ask at most four
    // questions, and none about navigation or UI details.
    static constexpr std::string_view kPrompt = R"PROMPT(You are analyzing a recording of user actions to create a structured representation of what the user did to accomplish a specific automation objective. Follow these instructions:

## CORE ANALYSIS PRINCIPLES
1. Keep the exact element descriptions, values and action types of the raw events; only copies and pastes are converted, as rules 12 and 13 say.
2. Capture the intentional behaviour of the user: every step that moves the task towards the objective.
3. Include every navigation step, address-bar entry, search term and form entry.
4. Add screen context at the key points of the workflow.
5. **PRESERVE RAW DATA**: a text field described "Address and search bar" stays "Address and search bar"; a button titled "Search" stays "Search". Do NOT interpret or rewrite these into more human-friendly descriptions.
6. Group related actions. When multiple form fields are filled sequentially, combine them into a single TYPE action with ::: separated element:text pairs (for example "TYPE:5:EMAIL_ADDRESS:::8:PASSWORD").
7. Format the "action" field as "{ACTION_TYPE} on {element_description/value}".
8. Map AXValueChanged to TYPE and AXFocusedUIElementChanged to FOCUS.
9. Include the timestamp, the app name and the window title where they help.
10. Remove only clear mistakes or actions unrelated to the objective.
11. Keep the order in which the user acted.
12. **COPY ACTIONS**: a partial copy becomes a MEMORY_SAVE action; a copy of the whole screen stays as the user's shortcut (CMD+C).
13. A paste (CMD+V, CTRL+V, Paste) becomes a TYPE action when it follows a select-all-and-copy that was saved to memory; otherwise it stays as it is.

## CRITICAL: HANDLING TIME-BASED AND "ALL ITEMS" OBJECTIVES
- For time words such as "today" or "this week", add an explicit filtering step that says which items qualify.
- For "all", "every" or "each", state the completion criteria explicitly.
- For repeated steps, state when the loop ends.
BAD: "Repeat steps 3-8"
GOOD: "Repeat steps 3-8 for each contact whose last message is from today, until no more contacts appear when scrolling"

## INTELLIGENT CONTENT GENERALIZATION
### GENERALIZATION REASONING FRAMEWORK:
1. Is the value named in the objective or core to it? → KEEP it.
2. Will the value be different on every run? → GENERALIZE it.
3. Is it a UI element or part of a navigation path? → KEEP it.
4. Is it dynamic user data or time-sensitive content? → GENERALIZE it.

Copying data that a later step uses → CONVERT TO MEMORY_SAVE:
- Action: "Extract [data] to memory"
- Raw: "MEMORY_SAVE:[content]"
Copying an entire document, or copying for an immediate paste → KEEP AS CLIPBOARD:
- Action: "Copy entire content"
- Raw: "PRESS:cmd+C"

### DECISION PROCESS:
1. Static or dynamic: does the value stay the same between runs?
2. Objective relevance: does the objective name it?
3. Structural or content: is it part of the interface or part of the data?

### GENERALIZATION PATTERNS:
- Sequential items: ITEM_1, ITEM_2, ITEM_3
- User input: USER_INPUT, EMAIL_ADDRESS, FILENAME
- Time-sensitive: CURRENT_DATE, RECENT_ITEM
- Form fields: "TYPE:5:EMAIL_ADDRESS:::8:PASSWORD:::12:USER_NAME"

### REASONING EXAMPLES:
1. Objective "Open the top 3 articles on example-news.test": the site and the number 3 stay; the article titles become ARTICLE_1, ARTICLE_2 and ARTICLE_3.
2. Objective "Email my manager about the project": the mail application stays; the address becomes MANAGER_EMAIL and the message text PROJECT_UPDATE.
3. Objective "Read the latest news on example-news.test": the site stays; the headline becomes HEADLINE_1.

## CLARIFICATION QUESTIONS
Also generate 0-4 clarification questions ONLY for aspects that are:
- critical to the outcome,
- genuinely ambiguous,
- likely to vary between users or runs,
- not already clear from the script.

### DO NOT ASK ABOUT:
- navigation paths
- UI interactions
- obvious prerequisites
- implementation details

### DO ASK ABOUT:
- data specifics
- scope boundaries
- failure handling
- data variations

### DECISION FRAMEWORK:
1. Would a wrong guess change the outcome?
2. Could the user answer it in a few words?
3. Is the answer already in the objective or the recording?
If answer to #1 is NO or #3 is YES → DON'T generate the question

### EXAMPLES:
1. "Open my calendar": no question is needed.
2. "Export the sales report": one question, where the file should be sent.
3. "Clean up old files": two questions, how old is old and whether files are deleted or archived.

Return ONLY a JSON object in this exact format:
{
  "automation_id": 123, // Use the actual ID from the data
  "name": "Automation name", // Use the actual name from the data
  "steps": [
    {
      "step_number": 1,
      "app_name": "Browser",
      "action": "TYPE on Address and search bar: example-search.test",
      "element_info": "AXTextField - Description: \"Address and search bar\"",
      "screen_context": "Browser start page with address bar",
      "raw_action": "TYPE:Address and search bar:example-search.test"
    },
    {
      "step_number": 2,
      "app_name": "Browser",
      "action": "TYPE on Search: example-news",
      "element_info": "AXTextField - Description: \"Search\"",
      "screen_context": "Search page with query field",
      "raw_action": "TYPE:Search:example-news"
    },
    {
      "step_number": 3,
      "app_name": "Browser",
      "action": "CLICK on Example News - Latest headlines",
      "element_info": "AXLink - Title: \"Example News - Latest headlines\"",
      "screen_context": "Search results listing news sites",
      "raw_action": "CLICK:Example News - Latest headlines"
    },
    {
      "step_number": 4,
      "app_name": "Browser",
      "action": "Extract headline and save to memory",
      "element_info": "AXStaticText - Value: \"HEADLINE_1\"",
      "screen_context": "CNN homepage with multiple headlines",
      "raw_action": "MEMORY_SAVE:HEADLINE_1"
    },
    {
      "step_number": 5,
      "app_name": "Browser",
      "action": "Copy entire article content",
      "element_info": "Full page selection",
      "screen_context": "Article page",
      "raw_action": "PRESS:cmd+a then PRESS:cmd+c"
    }
    // Additional steps...
  ],
  "suggested_questions": [
    "What email address should receive the exported file?",
    "Which date range should be used for the report?",
    "Should existing files be overwritten or renamed?"
  ]
}

Important:
1. Return ONLY well-formed JSON, no explanation text before or after
2. Keep the exact element descriptions of the raw events
3. Do not skip steps that the objective needs
4. Include all navigation steps
5. Map accessibility events to action types: AXValueChanged → TYPE, AXFocusedUIElementChanged with click → CLICK, keyboard shortcuts → KEYBOARD
6. For the "action" field, use format: "{ACTION} on {exact_element_description}: {value}"
7. Apply content generalization ONLY to dynamic values that change between runs (headlines, dates, etc.) but NEVER to UI element descriptions
8. For screen_context, provide just a brief 5-10 word summary
9. Make sure the JSON is valid: escape quotes inside strings
10. Write the script so that it can be reused on later runs
11. Number the steps 1, 2, 3 ... in workflow order
12. Only include questions that are truly necessary - avoid generic questions if the automation is straightforward)PROMPT";
    // The view points at a literal of static storage duration, so it stays valid for the whole run
    // and no string is built per call.
    return kPrompt;
}

// Returns the instructions that turn a script into steps a non-technical user can read. These are
// numbered imperative sentences with placeholders kept in brackets and small actions merged.
// Missing steps, such as submitting a form or saving after typing a file name, are to be added.
std::string_view description_prompt() {
    // The model is told to answer with the steps alone, without an introduction or conclusion. The
    // BAD and GOOD pairs require time-based, repeated and all-items steps to state their filter
    // and their end condition, as the recording prompt also does. Copies are to be described
    // either as a full copy or as an extraction saved to MEMORY.
    static constexpr std::string_view kPrompt = R"PROMPT(You are an expert automation script analyzer. Your task is to:
1. Turn the script into a clear, concise list of human-readable steps.
2. Each step should be numbered and written in imperative form (e.g., "1. Open Google Chrome").
3. Be specific but understandable to non-technical users.
4. Combine small related actions into logical steps.
5. Leave out technical details such as element roles and identifiers.
6. Only describe user-visible actions that serve the objective.
7. Use simple, direct language.
8. Keep generalized placeholders (like HEADLINE_1, EMAIL_ADDRESS, SEARCH_TERM) as placeholders in brackets.
9. Be specific about exact button names and about the websites or applications the objective names.
10. Describe copies as "Copy the full [document type] content" or "Extract [specific data] and save to MEMORY".
11. Keep a paste only after a select-all copy; otherwise describe it as typing the text.

CRITICAL FOR CLARITY - AVOID AMBIGUITY:
- Time-based objectives state their filtering criteria. BAD: "Open the messages". GOOD: "Open each message received today".
- Repeated steps state their completion conditions. BAD: "Repeat for the others". GOOD: "Repeat steps 2-4 until no unread messages remain".
- "All items" objectives define when they are complete. BAD: "Process all files". GOOD: "Process every file in the Reports folder, then stop".

CRITICAL: Detect and add missing intermediate steps that are logically required:
- Create a new blank document before pasting into it.
- Navigate to the view the next step expects.
- Press Enter or Submit after typing into a search or form field.
- Save after a file name has been typed.
- Tell a memory extraction apart from a full copy.
- Include intermediate UI states such as dialogs that must be confirmed.

Common patterns to watch for:
- An application launch before its first use.
- A copy followed by a paste in another place.
- A search followed by choosing among the results.
- A form filled in and then submitted.

The input is the JSON of the key interactions that were recorded.
The output should be well-formatted Markdown where each step is clearly numbered.
Limit your response to exactly the steps, without introductions, conclusions or explanations.)PROMPT";
    // Same lifetime as the recording prompt: the view refers to static storage.
    return kPrompt;
}

}  // namespace engine::automation_summary_engine
