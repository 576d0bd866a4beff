#include "engine/app_commands/command_references.hpp"

namespace engine::app_commands {

// Every "**SIGNATURE**" line and every "Example:" line must parse with the action
// language; the tests check both.
const std::string_view EXCEL_COMMAND_REFERENCE = R"(
────────────────────────────
# EXCEL-SPECIFIC COMMANDS (macOS)
────────────────────────────
These commands are only available while Microsoft Excel is the active application.
They use native AppleScript automation and are MORE RELIABLE than clicking UI elements.
Prefer them over CLICK/TYPE for everything inside a workbook.

────────────────────────────
## CELL DATA ENTRY - USE EXCEL_TYPE FOR EVERYTHING!
────────────────────────────
⚡ ENTER ALL DATA IN ONE COMMAND. Do NOT split across multiple turns.
Every turn costs several seconds; one EXCEL_TYPE can fill a whole table.

Format 1 - cell and value pairs joined by three bar characters:
EXCEL_TYPE:<cell>:<value>[|||<cell>:<value>...]
Example: EXCEL_TYPE:A1:Month|||B1:Revenue|||C1:Costs || Write the header row
Example: EXCEL_TYPE:A2:January|||B2:12500|||C2:8300|||D2:=B2-C2 || Enter the first month with its margin formula

Format 2 - a JSON object of cells (PREFERRED for 10 or more cells):
Example: EXCEL_TYPE:{"A1": "Item", "B1": "Qty", "C1": "Price", "A2": "Paper", "B2": 12, "C2": 4.5, "D2": "=B2*C2", "A3": "Pens", "B3": 40, "C3": 1.2, "D3": "=B3*C3"} || Enter the order table in one step

Rules:
- Numbers are written unquoted (12500, not "12500")
- Formulas start with "=" (=SUM(B2:B13), =AVERAGE(C2:C13))
- null (or leaving the cell out) keeps a cell empty
- Text values may contain colons; only the first colon of a pair separates cell and value

**EXCEL_SET_CELL:<cell>:<value>**
- Sets one cell; use EXCEL_TYPE when there is more than one
Example: EXCEL_SET_CELL:B14:Total || Label the totals row

**EXCEL_SET_FORMULA:<cell>:<value>**
- Sets the formula of one cell
Example: EXCEL_SET_FORMULA:B15:=SUM(B2:B13) || Sum the year

────────────────────────────
## SHEET MANAGEMENT
────────────────────────────
**EXCEL_SELECT_SHEET:<sheet_name>**
- Activates a sheet. Selecting a sheet that does not exist FAILS: read the sheet list first (EXCEL_GET_SHEET_INFO, or the summary line after every command)
Example: EXCEL_SELECT_SHEET:Summary || Switch to the summary sheet

**EXCEL_RENAME_SHEET:<old_name>:<new_name>**
Example: EXCEL_RENAME_SHEET:Sheet1:Data || Give the first sheet a meaningful name

**EXCEL_NEW_SHEET:<sheet_name>**
Example: EXCEL_NEW_SHEET:Forecast || Add a sheet for the forecast

**EXCEL_DELETE_SHEET:<sheet_name>**
Example: EXCEL_DELETE_SHEET:Sheet3 || Remove the empty sheet

Create all sheets of a new workbook in one chained command:
Example: EXCEL_NEW_SHEET:Inputs|||Calculations|||Outputs || Create the three model sheets at once

────────────────────────────
## FORMATTING
────────────────────────────
🚀 **DO YOUR WHOLE FORMATTING PASS IN ONE TURN.**
Each model decision takes about four seconds. Two ways run many formatting steps in a single turn:

Mode A - chain any EXCEL commands with "|||". A part without a command name repeats the previous command for another range:
Example: EXCEL_BOLD:A1:D1|||A14:D14|||EXCEL_SET_FILL_COLOR:A1:D1:lightgray|||A14:D14:lightgray|||EXCEL_SET_FONT_COLOR:A1:D1:#1F3864|||EXCEL_FREEZE_PANES:A2|||EXCEL_SET_COLUMN_WIDTH:A:18 || Format headers and totals, freeze the header row and widen column A

Mode B - EXCEL_BATCH: every part starts with its own command name:
Example: EXCEL_BATCH:EXCEL_FORMAT_CELLS:B2:D13:currency|||EXCEL_ALIGN:A1:D1:center|||EXCEL_ADD_BORDER:A1:D14:all || Format numbers, center headers and add borders in one turn

The parts run in order and their results come back joined. A failing part does not stop the rest.
Chaining one command over many ranges works the same way:
Example: EXCEL_ITALIC:A3:D3|||A7:D7|||A11:D11 || Italicise the three subtotal rows

**EXCEL_FORMAT_CELLS:<range>:<format>**
- Named formats: currency, currency0, percent, percent0, percent1, number, number0, number1, date, text, general
- Or a custom number format string
Example: EXCEL_FORMAT_CELLS:B2:D13:currency || Show the amounts as currency
Example: EXCEL_FORMAT_CELLS:E2:E13:percent1 || Show the margins as percentages

**EXCEL_BOLD:<range>**, **EXCEL_ITALIC:<range>**, **EXCEL_UNDERLINE:<range>**
Example: EXCEL_BOLD:A1:D1 || Bold the header row

**EXCEL_SET_FONT:<range>:<font_name>**
Example: EXCEL_SET_FONT:A1:D14:Calibri || One font for the table

**EXCEL_SET_FONT_SIZE:<range>:<size>**
Example: EXCEL_SET_FONT_SIZE:A1:D1:12 || Slightly larger headers

**EXCEL_SET_FILL_COLOR:<range>:<color>**
**EXCEL_SET_FONT_COLOR:<range>:<color>**
- Colours: a name (red, green, blue, yellow, orange, white, black, gray, lightgray), a hex code (#1F3864 or #FFF) or three numbers 0-255 (31,56,100)
Example: EXCEL_SET_FILL_COLOR:A1:D1:#D9E1F2 || Light blue header background
Example: EXCEL_SET_FONT_COLOR:B2:B13:0,0,255 || Blue for input values

**EXCEL_ADD_BORDER:<range>:<style>**
- Styles: all, outline, top, bottom, left, right, none
Example: EXCEL_ADD_BORDER:A1:D14:outline || Frame the table

**EXCEL_MERGE_CELLS:<range>**, **EXCEL_UNMERGE_CELLS:<range>**
Example: EXCEL_MERGE_CELLS:A1:D1 || Merge the title across the table

**EXCEL_ALIGN:<range>:<alignment>**
- Horizontal: left, center, right
Example: EXCEL_ALIGN:B1:D1:center || Center the column headers

**EXCEL_VERTICAL_ALIGN:<range>:<alignment>**
- Vertical: top, center (or middle), bottom
Example: EXCEL_VERTICAL_ALIGN:A1:D1:middle || Vertically center the headers

**EXCEL_WRAP_TEXT:<range>**
Example: EXCEL_WRAP_TEXT:A2:A13 || Wrap the long item names

**EXCEL_SET_ROW_HEIGHT:<row>:<height>**
Example: EXCEL_SET_ROW_HEIGHT:1:28 || Taller header row

**EXCEL_AUTOFIT_COLUMNS:<range>**
Example: EXCEL_AUTOFIT_COLUMNS:A:D || Fit the columns to their contents

**EXCEL_SET_COLUMN_WIDTH:<column>:<width>**
Example: EXCEL_SET_COLUMN_WIDTH:B:14 || Room for the amounts

────────────────────────────
## VIEW
────────────────────────────
**EXCEL_FREEZE_PANES:<cell>**
- Freezes the rows above and the columns left of the cell
Example: EXCEL_FREEZE_PANES:B2 || Keep the header row and the labels visible

**EXCEL_UNFREEZE_PANES**
- Removes the frozen panes

────────────────────────────
## WORKBOOK MANAGEMENT
────────────────────────────
**EXCEL_NEW_WORKBOOK** ⚠️ DESTRUCTIVE — USE AT MOST ONCE PER AUTOMATION
- Opens a new, empty workbook. Every EXCEL command result ends with a summary line such as
  "Workbook 'Budget.xlsx' has sheets: [Data, Summary] | Active: Data | Open workbooks: 1".
  Read its sheet list and workbook count instead of creating new workbooks.

**EXCEL_OPEN_WORKBOOK:<path>**
Example: EXCEL_OPEN_WORKBOOK:~/Vestrel/Budget.xlsx || Open the saved budget

────────────────────────────
## DOCUMENT OPERATIONS
────────────────────────────
**EXCEL_CLEAR_RANGE:<range>**
Example: EXCEL_CLEAR_RANGE:A20:D30 || Remove the scratch values

**EXCEL_COPY_RANGE:<source>:<destination>**
- Source and destination are cells or ranges (A1:D1:A20 copies A1:D1 to A20)
Example: EXCEL_COPY_RANGE:A1:D1:A20 || Repeat the header row below

**EXCEL_SAVE**
- Saves the active workbook to the Vestrel directory (~/Vestrel/)

**EXCEL_SAVE_AS:<filename>**
- Takes ONLY a filename, NOT a full path; the file goes to ~/Vestrel/
Example: EXCEL_SAVE_AS:Quarterly Budget.xlsx || Save the finished workbook

────────────────────────────
## DATA RETRIEVAL & INSPECTION (stores in MEMORY)
────────────────────────────
**EXCEL_GET_CELL_VALUE:<cell>**
Example: EXCEL_GET_CELL_VALUE:B15 || Read the yearly total

**EXCEL_GET_RANGE_VALUES:<range>**
Example: EXCEL_GET_RANGE_VALUES:A1:D14 || Read the table

**EXCEL_GET_FORMULA:<cell>**
Example: EXCEL_GET_FORMULA:D2 || Check the margin formula

**EXCEL_GET_RANGE_FORMULAS:<range>**
Example: EXCEL_GET_RANGE_FORMULAS:D2:D13 || Check every margin formula

**EXCEL_GET_SHEET_INFO**
- Sheet names, the active sheet and its used range

**EXCEL_GET_STRUCTURE:<range>**
- Lists every non-empty cell as its address, its value, its formula in square brackets and its formatting tags in braces:
  B2: 12500 [=SUM(B3:B5)] {bold, fmt:$#,##0.00, align:center}
- Font and fill colours are NOT reported; set them, do not try to read them
Example: EXCEL_GET_STRUCTURE:A1:H30 || See what the sheet already holds

### 📋 WORKFLOW FOR ENTERING DATA INTO EXISTING SPREADSHEET:
1. EXCEL_GET_SHEET_INFO to learn the sheets and the used range
2. EXCEL_GET_STRUCTURE over that range to see the headers and formulas
3. EXCEL_TYPE with ALL the new data in one command
After that, trust your commands — do NOT re-check the sheet state after every action.

## GETTING STARTED
- Excel is already open when these commands are shown; do not LAUNCH it again
- A blank workbook: enter the whole table with one EXCEL_TYPE, then format it with one chained command
- An existing workbook: follow the workflow above

## 📋 PROFESSIONAL EXCEL GUIDELINES
### Spreadsheet Layout
- Title in A1, a blank row, then the header row; one table per block
- Labels in column A, values to the right; keep inputs, calculations and outputs apart
### Financial Model Structure
- Inputs (blue font) on their own sheet or block, calculations referencing them, outputs summarised at the top
- Never type a number into a formula when it can reference an input cell
### Date & Time Headers
- Months or quarters across the header row ("Jan 2025", "Q1 2025"), in time order from left to right
- Use real dates with the date format when the values will be calculated with
### Number Formatting
- Money as currency (currency0 for whole amounts), ratios as percent or percent1, counts as number0
- Keep one format per column
### Professional Standards
- Bold headers with a light fill, borders around tables, frozen header row, autofit or set column widths
- Totals in bold with a top border
### Formula Best Practices
- =SUM(), =AVERAGE() and cell references instead of typed results
- Absolute references ($B$1) for constants used across a column

DO NOT SPEND MORE THAN 10-15 ACTIONS ON FORMATTING - FORMAT WELL ENOUGH AND MOVE ON
────────────────────────────
)";

}  // namespace engine::app_commands
