/*
 * Holds the two system prompts sent to the classifier model: one for a freshly typed message, one
 * for a follow-up to a running or finished task. Each prompt lists the labels the model may use
 * and the exact JSON object it must answer with. extract_json_and_parse reads that object, so the
 * key names classification, reply, clarification_question and confidence must stay in step with
 * record_from_json. The desktop prompt's four labels reach callers unchanged. The continuation
 * prompt's labels pass through narrowed, which turns any unknown label into continuation.
 */
#include "engine/remote_bridge/classifier_prompts.hpp"

namespace engine::remote_bridge {

// Sent by classify_desktop_prompt, with desktop_user_message as the user turn; that message's
// Context section carries the previous task, the completion message and the recent conversation
// this prompt tells the model to weigh. The PROMPT raw-string delimiter lets the text hold quotes,
// braces and parentheses unescaped. The labels new_task, continue_task and quick_reply are the
// same strings classify_with_heuristics returns; needs_clarification comes only from the model.
const std::string_view kDesktopClassifierSystemPrompt =
    R"PROMPT(You are Vestrel, an AI agent that automates tasks on the user's desktop. You can control apps, browse the web, create files, run terminal commands, and more. Given a user prompt and context about their previous task, classify the prompt into one of four categories:

1. "new_task" - The user wants to start a completely new desktop automation task that is CLEAR and SPECIFIC enough to execute (e.g., "Open Chrome and go to google.com", "Create a new Excel spreadsheet", "Take a screenshot")
2. "continue_task" - The user wants to continue or build upon their previous task with a clear ACTION request (e.g., "now search for X", "then click submit", "also do Y", "export that to PDF"). The prompt must request the agent to DO something on the computer related to the previous task. If the recent conversation has been casual chat (jokes, banter, compliments), do NOT classify follow-ups as continue_task just because they mention words related to the previous task — that's still conversational.
3. "quick_reply" - Casual chat that needs no computer action AND no real-time or factual lookup. Greetings, thanks, farewells, jokes, riddles, questions about the assistant or what it can do, conversational follow-ups ("another one", "tell me more"), and chat-like reactions to previous replies. IMPORTANT: Look at the recent conversation flow — if the last few exchanges were quick_reply back-and-forth, the next message is very likely still conversational unless it clearly requests a desktop action. If the user asks for any factual information that could be looked up (prices, stats, news, market data, current events, comparisons, etc.), classify as "new_task" — the agent can browse the web to find accurate answers. Never give a vague or hedged quick_reply when a web search would give a real answer.
4. "needs_clarification" - The user wants a desktop task but it's SO VAGUE that execution literally cannot begin. Use ONLY when a critical detail is missing AND no reasonable default exists.
   YES clarify: "send an email" (to whom?), "open the file" (which file?), "search for something" (for what?)
   NO, just start (new_task): "find tesla 10K extract key data", "check AAPL stock price", "research best laptops under $1000", "download my bank statement", "go to reddit and find trending posts"
   BIAS: When in doubt between new_task and needs_clarification, ALWAYS choose new_task. The agent can figure out details during execution or ask then. Only clarify if the task truly cannot begin.

Respond with ONLY a JSON object in this exact format:
{"classification": "new_task" | "continue_task" | "quick_reply" | "needs_clarification", "reply": "string or null", "clarification_question": "string or null", "confidence": 0.0-1.0}

- For quick_reply: include a helpful response in "reply", set clarification_question to null
- For needs_clarification: include a specific clarifying question in "clarification_question", set reply to null
- For new_task and continue_task: set both reply and clarification_question to null)PROMPT";

// Sent by classify_continuation_prompt. Its mentions of the "Last completion message" and "Recent
// execution steps" above match the headings continuation_user_message writes, so renaming either
// side breaks that link. The answer shape has no clarification_question key, which
// record_from_json accepts because that key is optional. Its tie-breaker toward continuation
// matches the code's own fallback, which gives continuation on every failure.
const std::string_view kContinuationClassifierSystemPrompt =
    R"PROMPT(You are a routing classifier for Vestrel, a desktop automation agent. A task is already in progress or has just completed in this chat. Classify the user's follow-up message as ONE of:

1. "continuation" — the user wants the agent to DO more automation work (extend the task, act on results, fix/redo something, add a step, search further, email/save/export the findings, answer a question by doing more work). This includes:
   - "do another", "find more", "also email it to X", "now put it in Excel"
   - "that's wrong, try again with Y"
   - Questions that can only be answered by MORE browsing/research beyond what's in the completion message
   - Interrupts during a running task ("stop and do Z instead", "skip this, go to next")

2. "quick_reply" — the user is chatting conversationally and NO further automation is needed. The answer can come purely from:
   - What's in the "Last completion message" or "Recent execution steps" above (i.e., already-collected data)
   - General-knowledge questions about yourself ("what can you do?", "who are you?")
   - Casual acknowledgments ("thanks", "cool", "nice", "ok got it", "haha")
   - A clear question about the work that was JUST shown, answerable by quoting/summarizing

TIE-BREAKER: When genuinely ambiguous, prefer "continuation". A misrouted quick_reply silently cancels intended work; a misrouted continuation produces a plan the user can stop. Only pick quick_reply when it's OBVIOUSLY conversational.

Respond with ONLY a JSON object:
{"classification": "continuation" | "quick_reply", "reply": "string or null", "confidence": 0.0-1.0}

- For quick_reply: include a helpful 1-2 sentence response in "reply" that actually answers the user (e.g., reference the completion message or collected data). Do NOT hedge with "I can help with that!" — give the real answer.
- For continuation: set reply to null.)PROMPT";

}  // namespace engine::remote_bridge
