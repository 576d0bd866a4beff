/*
 * Asks the model to turn a finished run's memory into structured records and stores them.
 * extract_and_store_task_data skips short memory, builds the prompt with extraction_prompt and
 * calls the model with the run's stop token. read_extraction_reply strips any code fence and
 * parses the reply into the response entity. The records are then inserted in one batch through
 * the run's store. Each failure is logged and returned with a prefix naming its stage, and an
 * answer with no useful data yields an empty id list.
 */
#include "engine/automation_agent_engine/task_data_extraction.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include "core/typed_secrets.hpp"
#include "core/utf8.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "repository/task_extracted_data_repository.hpp"

namespace engine::automation_agent_engine {
namespace {

using automation_log::log_and_file;
using entity::task_extracted_data::DataExtractionResponse;

// Cap on the reply's tokens, passed to the model call; the prompt asks for JSON only, so the whole
// answer must fit within it.
constexpr std::uint32_t kExtractionMaxTokens = 2000;
constexpr std::string_view kJsonFence = "```json";
constexpr std::string_view kFence = "```";

// Removes every leading opener and every trailing closer, not just one of each, then trims. For
// example "```json\n{...}\n```" loses "```json" at the front and "```" at the end, and the trim
// leaves "{...}".
std::string_view strip_repeated(std::string_view text, std::string_view opener, std::string_view closer) {
    while (text.starts_with(opener)) text.remove_prefix(opener.size());
    while (text.ends_with(closer)) text.remove_suffix(closer.size());
    return core::utf8::trim(text);
}

// Trims first so a fence after leading whitespace is still found. A reply that does not start with
// a fence is returned trimmed but otherwise as it is, even if it ends with one.
std::string_view without_fence(std::string_view reply) {
    const std::string_view text = core::utf8::trim(reply);
    // The tagged opener is tested first because the bare fence is its prefix. Testing the bare one
    // first would leave "json" in front of the object and break parsing.
    if (text.starts_with(kJsonFence)) return strip_repeated(text, kJsonFence, kFence);
    if (text.starts_with(kFence)) return strip_repeated(text, kFence, kFence);
    return text;
}

// Builds a bracketed, comma-separated list of the record names, each in double quotes, for the run
// log, e.g. ["Lumo Rise 2", "Arbor Lift"].
std::string quoted_names(const std::vector<entity::task_extracted_data::ExtractedDataRecord>& records) {
    std::vector<std::string> names;
    for (const auto& record : records) names.push_back(fmt::format("\"{}\"", record.record_name));
    return fmt::format("[{}]", fmt::join(names, ", "));
}

// Fixed head of the prompt: criteria, record types, output format and examples. It ends on the
// context heading, and extraction_prompt appends the run's objective, memory and recent actions
// right after it.
constexpr std::string_view kPromptHead = R"(You are analyzing the results of a completed automation task to extract structured data worth preserving for future reference.

# YOUR TASK
Review the objective, the memory bank and the recent actions below. Decide whether the task produced data worth storing for future use and, if it did, extract that data into structured records.

# CRITERIA FOR USEFUL DATA
Worth storing:
- Specific, factual information: names, addresses, prices, dates
- Data that later tasks may look up again
- Data with a clear structure
- Research findings, contacts, products, financial information

Not worth storing:
- Procedure (clicked this, navigated there)
- Transient status texts
- Facts that are easy to look up publicly
- Memory that is empty or holds only confirmations

# RECORD TYPES
Use these standard categories (or create a relevant one):
- contact: people with e-mail addresses, phone numbers, job titles
- company: business information, funding, head counts
- product: items with prices, features, specifications
- financial_report: annual and quarterly reports, earnings
- price_comparison: prices from several sources
- article: news and blog posts with summaries
- research: general findings
- property: real-estate and lodging listings
- flight: travel bookings and flight details
- event: conferences, meetings, dates

# OUTPUT FORMAT
You MUST respond with valid JSON in exactly this format:
```json
{
  "has_useful_data": true/false,
  "reasoning": "One line explaining why the data is or is not worth keeping",
  "records": [
    {
      "record_name": "Human-readable identifier",
      "record_type": "contact",
      "source_context": "Where the data came from",
      "data": {
        "field_one": "value",
        "field_two": "value"
      }
    }
  ]
}
```

# EXAMPLES
Example 1 - contact search
Objective: Find the heads of marketing at two logistics firms
Memory: Dana Whitfield, VP Marketing at Harbor Freightways, dana.w@harborfw.example; Omar Keel, Marketing Director at Keel Cargo, omar@keelcargo.example
Reply:
{"has_useful_data": true, "reasoning": "Two named contacts with e-mail addresses and titles", "records": [{"record_name": "Dana Whitfield - Harbor Freightways", "record_type": "contact", "source_context": "Company website team page", "data": {"name": "Dana Whitfield", "email": "dana.w@harborfw.example", "title": "VP Marketing", "company": "Harbor Freightways"}}, {"record_name": "Omar Keel - Keel Cargo", "record_type": "contact", "source_context": "Company website team page", "data": {"name": "Omar Keel", "email": "omar@keelcargo.example", "title": "Marketing Director", "company": "Keel Cargo"}}]}

Example 2 - product comparison
Objective: Compare three standing desks under 500 dollars
Memory: Lumo Rise 2: $429, 4.6 stars, dual motor, memory presets, brand Lumo. Arbor Lift: $389, 4.3 stars, single motor, bamboo top, brand Arbor. Strata Flex: $479, 4.7 stars, dual motor, cable tray, brand Strata.
Reply:
{"has_useful_data": true, "reasoning": "Three products with prices, ratings and features", "records": [{"record_name": "Lumo Rise 2", "record_type": "product", "source_context": "Retailer listings", "data": {"price": "$429", "rating": "4.6", "features": ["dual motor", "memory presets"], "brand": "Lumo"}}, {"record_name": "Arbor Lift", "record_type": "product", "source_context": "Retailer listings", "data": {"price": "$389", "rating": "4.3", "features": ["single motor", "bamboo top"], "brand": "Arbor"}}, {"record_name": "Strata Flex", "record_type": "product", "source_context": "Retailer listings", "data": {"price": "$479", "rating": "4.7", "features": ["dual motor", "cable tray"], "brand": "Strata"}}]}

Example 3 - sent e-mail
Objective: Send the weekly status e-mail to the team
Memory: Email sent successfully to team@example.com
Reply:
{"has_useful_data": false, "reasoning": "Only a confirmation that an e-mail was sent", "records": []}

Example 4 - annual report
Objective: Get the key figures from Northwind's annual report
Memory: Northwind FY2025: revenue $4.2B (+8%), net income $610M, operating margin 18%, 12,400 employees
Reply:
{"has_useful_data": true, "reasoning": "Key financial figures of an annual report", "records": [{"record_name": "Northwind FY2025 annual report", "record_type": "financial_report", "source_context": "Northwind investor relations", "data": {"fiscal_year": "2025", "revenue": "$4.2B", "revenue_growth": "8%", "net_income": "$610M", "operating_margin": "18%", "employees": "12400"}}]}

# YOUR CONTEXT
)";

}  // namespace

// Places the three inputs after kPromptHead as arguments, not as part of the format string, so
// braces inside memory or objectives are printed literally. The instructions close the prompt.
std::string extraction_prompt(std::string_view objective, std::string_view memory, std::string_view recent_actions) {
    return fmt::format(
        "{}**Objective**: {}\n\n**Memory Bank**:\n{}\n\n**Recent Actions** (most recent first):\n{}\n\n"
        "# INSTRUCTIONS\n1. Analyze the memory content carefully\n2. Determine if there's structured data worth "
        "preserving\n3. Extract data into individual records with appropriate types\n4. Output ONLY the JSON "
        "response - no additional text",
        kPromptHead, objective, memory, recent_actions);
}

// The JSON text stage and the entity-mapping stage both report under the same "JSON parse error"
// prefix, so a caller cannot tell by prefix which of them failed.
core::Result<DataExtractionResponse> read_extraction_reply(std::string_view reply) {
    auto parsed = core::typed_secrets::parse_outside_data(without_fence(reply));
    if (!parsed) return core::fail(fmt::format("JSON parse error: {}", parsed.error()));
    auto response = entity::task_extracted_data::data_extraction_response_from_json(*parsed);
    if (!response) return core::fail(fmt::format("JSON parse error: {}", response.error()));
    return response;
}

core::Result<std::vector<std::int64_t>> extract_and_store_task_data(const RunContext& run,
                                                                    const ExtractionInputs& inputs) {
    // The length is counted in bytes and checked before any prompt or model call. For example, a
    // 19-byte memory returns an empty id list at once, and this counts as success, not failure.
    if (inputs.memory.size() < kShortestExtractedMemory) {
        logger()->info("Skipping data extraction - memory is empty or too short");
        return std::vector<std::int64_t>{};
    }
    const std::string prompt = extraction_prompt(inputs.objective, inputs.memory, inputs.recent_actions);
    logger()->info("Extracting structured data from task memory...");
    log_and_file("INFO", "Extracting structured data from memory for storage");
    // The system prompt is empty, so all guidance travels in the user prompt; the run's stop token
    // is passed along with the request.
    auto reply = llm_providers::provider_selection::call_llm_api(inputs.access, "", prompt, kExtractionMaxTokens,
                                                                 run.stop);
    if (!reply) {
        logger()->warn("Data extraction LLM call failed: {}", reply.error());
        return core::fail(fmt::format("LLM error: {}", reply.error()));
    }
    // Usage is logged once the call has succeeded and before parsing, so a reply that later fails
    // to parse is still counted.
    automation_log::log_token_usage(reply->input_tokens, reply->output_tokens, "DATA_EXTRACTION");
    auto response = read_extraction_reply(reply->text);
    if (!response) {
        // The fence-stripped reply is logged with the error so the text the parser actually saw
        // can be inspected.
        logger()->warn("Failed to parse data extraction response: {}. Response was: {}", response.error(),
                       without_fence(reply->text));
        return core::fail(response.error());
    }
    logger()->info("Data extraction response: has_useful_data={}, records={}", response->has_useful_data,
                   response->records.size());
    // has_useful_data true with an empty record list is treated like false: nothing is written,
    // and an empty id list is returned with the model's reasoning logged.
    if (!response->has_useful_data || response->records.empty()) {
        logger()->info("No useful data to extract: {}", response->reasoning);
        return std::vector<std::int64_t>{};
    }
    // All records go in one call inside the store's database access, keyed by the run and
    // automation ids; the returned ids are what the caller receives.
    auto ids = run.store.db([&](SQLite::Database& db) {
        return repository::task_extracted_data_repository::insert_extracted_data_batch(
            db, inputs.execution_run_id, inputs.automation_id, response->records);
    });
    if (!ids) {
        logger()->warn("Failed to store extracted data: {}", ids.error());
        return core::fail(fmt::format("Database error: {}", ids.error()));
    }
    logger()->info("Stored {} extracted data records for execution run {}", ids->size(), inputs.execution_run_id);
    // The run log names the stored records so the user can see what was kept.
    log_and_file("INFO", fmt::format("Stored {} extracted data records: {}", ids->size(),
                                     quoted_names(response->records)));
    return ids;
}

}  // namespace engine::automation_agent_engine
