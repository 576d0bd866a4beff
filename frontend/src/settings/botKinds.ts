// What differs between the chat-bot tabs: texts and native commands.
export interface BotKind {
  heading: string;
  tokenPlaceholder: string;
  tokenHint: string;
  idsPlaceholder: string;
  idsHint: string;
  explanation: string;
  disconnected: string;
  saved: string;
  failed: string;
  commands: { config: string; token: string; allowedUsers: string; disconnect: string };
}

// The native side admits nobody while the allowed list is empty.
const EMPTY_LIST = "Leave empty and nobody can use the bot.";

export const TELEGRAM: BotKind = {
  heading: "Telegram Bot",
  tokenPlaceholder: "Paste token from @BotFather",
  tokenHint: "Create a bot with @BotFather on Telegram and paste the token here. Vestrel will start polling for messages immediately after saving.",
  idsPlaceholder: "e.g. 123456789, 987654321",
  idsHint: `Comma-separated Telegram user IDs that can run agent tasks. Find your ID by messaging @userinfobot. ${EMPTY_LIST}`,
  explanation:
    "Send any message to your bot and Vestrel figures out what to do: saved tasks run directly, anything else is treated as a new agent task. You get an immediate reply when it starts and a completion message when it's done.",
  disconnected: "Telegram bot disconnected",
  saved: "Telegram settings saved",
  failed: "Failed to save Telegram settings",
  commands: { config: "get_telegram_config", token: "set_telegram_bot_token", allowedUsers: "set_telegram_allowed_users", disconnect: "disconnect_telegram_bot" },
};

export const DISCORD: BotKind = {
  heading: "Discord Bot",
  tokenPlaceholder: "Paste token from Discord Developer Portal",
  tokenHint:
    "Create an application and bot in the Discord Developer Portal, enable the MESSAGE CONTENT intent, and paste the bot token here. Vestrel connects to Discord immediately after saving.",
  idsPlaceholder: "e.g. 123456789012345678, 987654321098765432",
  idsHint: `Comma-separated Discord user IDs that can run agent tasks. Find your ID by enabling Developer Mode in Discord settings, then right-click your name. ${EMPTY_LIST}`,
  explanation:
    "DM the bot or mention it in a channel. Vestrel figures out what to do: saved tasks run directly, anything else is treated as a new agent task. You get an immediate reply when it starts and a completion message when it's done.",
  disconnected: "Discord bot disconnected",
  saved: "Discord settings saved",
  failed: "Failed to save Discord settings",
  commands: { config: "get_discord_config", token: "set_discord_bot_token", allowedUsers: "set_discord_allowed_users", disconnect: "disconnect_discord_bot" },
};
