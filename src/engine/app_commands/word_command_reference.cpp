#include "engine/app_commands/command_references.hpp"

namespace engine::app_commands {

// Every "**SIGNATURE**" line and every "Example:" line must parse with the action
// language; the tests check both.
const std::string_view WORD_COMMAND_REFERENCE = R"(
────────────────────────────
# WORD-SPECIFIC COMMANDS (macOS)
────────────────────────────
These commands are only available while Microsoft Word is the active application.
They drive Word through its native AppleScript automation, so they are more reliable than clicking.
Prefer them over CLICK/TYPE for anything inside the document.

## ::: CHAINING (supported for INSERT commands only)
Insert and text commands may be chained with ":::" so that one turn writes several pieces:
Example: WORD_INSERT_TEXT:Quarterly Report:::WORD_INSERT_PARAGRAPH: || Write the title and start a new paragraph
Example: WORD_INSERT_PARAGRAPH:Introduction:::WORD_INSERT_PARAGRAPH:Results || Add two section paragraphs
Example: WORD_INSERT_TEXT:Prepared by the team.:::WORD_INSERT_PARAGRAPH:Summary follows. || Add the byline and the summary opener
Do NOT chain formatting commands (BOLD, ITALIC, ALIGN, SET_FONT): formatting needs select, format, deselect, one step at a time.

## ⚠️ FORMATTING WORKFLOW (IMPORTANT!)
Formatting commands work only on SELECTED text. The workflow is always:
1. Select the text (WORD_SELECT_TEXT, WORD_SELECT_PARAGRAPH, WORD_SELECT_BETWEEN, WORD_SELECT_ALL)
2. Apply the formatting (WORD_BOLD, WORD_SET_FONT_SIZE, WORD_ALIGN, ...)
3. WORD_DESELECT before doing anything else
While text is still selected, PRESS:enter or WORD_INSERT_TEXT REPLACES the selection.
Formatting carries over to the next inserted text; WORD_INSERT_PARAGRAPH (Calibri 11 pt) or WORD_RESET_FORMATTING prevents that.
Example of a complete pass:
Example: WORD_SELECT_TEXT:MEMO || Select the title before formatting it
Example: WORD_BOLD || Make the selected title bold
Example: WORD_SET_FONT_SIZE:18 || Enlarge the selected title
Example: WORD_DESELECT || Deselect so the next insert does not replace the title
Example: WORD_INSERT_PARAGRAPH:To: All staff || Continue with body text in the default style

────────────────────────────
## SELECTION COMMANDS (use these FIRST before formatting)
────────────────────────────
**WORD_INSERT_TEXT:<text>**
- Inserts text at the cursor; insert whole blocks of text at once instead of typing line by line
Example: WORD_INSERT_TEXT:The project finished on schedule and under budget. || Write the opening sentence
Example: WORD_INSERT_TEXT:Next steps are listed below. || Continue the paragraph

**WORD_SELECT_TEXT:<text>**
- Selects the first occurrence of the text
Example: WORD_SELECT_TEXT:Summary || Select the heading to format it

**WORD_SELECT_PARAGRAPH:<number>**
- Selects paragraph number N (counted from 1)
Example: WORD_SELECT_PARAGRAPH:2 || Select the second paragraph

**WORD_SELECT_BETWEEN:<start_text>:<end_text>**
- Selects from the start text through the end text
Example: WORD_SELECT_BETWEEN:Introduction:Conclusion || Select the body of the report

**WORD_SELECT_ALL**
- Selects the whole document

**WORD_DESELECT**
- Collapses the selection to the cursor; use it after every formatting step

**WORD_FIND_REPLACE:<find>:<replace>**
- Replaces ALL occurrences of the find text
Example: WORD_FIND_REPLACE:2023:2024 || Update the year everywhere

**WORD_DELETE**
- Deletes the selection (select first!)

**WORD_MOVE_AFTER_TEXT:<text>**
- Puts the cursor right after the found text, for inserting there
Example: WORD_MOVE_AFTER_TEXT:Dear team, || Place the cursor after the greeting

**WORD_INSERT_TABLE:<rows>:<cols>**
- Inserts a table at the cursor
Example: WORD_INSERT_TABLE:3:4 || Add a table for the quarterly figures

**WORD_INSERT_HEADING:<size>:<text>**
- Inserts a bold heading paragraph of the given point size
Example: WORD_INSERT_HEADING:16:Results || Add the results section heading

**WORD_BOLD**, **WORD_ITALIC**, **WORD_UNDERLINE** (and WORD_UNBOLD, WORD_UNITALIC, WORD_UNUNDERLINE)
- Toggle the style of the selection

**WORD_SET_FONT:<font>**
Example: WORD_SET_FONT:Calibri || Use the body font for the selection

**WORD_SET_FONT_SIZE:<size>**
Example: WORD_SET_FONT_SIZE:12 || Body text size

**WORD_ALIGN:<alignment>**
- left, center, right or justify
Example: WORD_ALIGN:center || Center the selected title

────────────────────────────
## DOCUMENT COMMANDS
────────────────────────────
**WORD_GET_TEXT**
- Reads the whole document text (stored in memory)

**WORD_GET_WORD_COUNT**
- Counts the words of the document (stored in memory)

**WORD_GET_DOCUMENT_INFO**
- Paragraph overview with bold, italic, underline, alignment, font and size of each paragraph (stored in memory)

**WORD_NEW_DOCUMENT**
- Creates a new blank document

## 📋 PROFESSIONAL WORD GUIDELINES
### Document Setup
- When the open document already has content, start a new one with WORD_NEW_DOCUMENT unless the task asks to edit it. Never overwrite existing work.
### Text Formatting
- Body text in Calibri 11 pt or Times New Roman 12 pt
- Bold for important terms, italics for titles of works
- Body text left-aligned
### Content Organization
- Key points first: introduction, main content, conclusion
- Use bullet lists for three or more items
### Find & Replace Tips
- "^p" is a paragraph break, "^t" a tab, "^l" a line break

DO NOT SPEND MORE THAN 10-15 ACTIONS ON FORMATTING - FORMAT WELL ENOUGH AND MOVE ON
────────────────────────────
)";

}  // namespace engine::app_commands
