export interface PromptCategory {
  key: string;
  label: string;
  prompts: string[];
}

export const PROMPT_CATEGORIES: PromptCategory[] = [
  {
    key: "daily",
    label: "Daily Tasks",
    prompts: [
      "Go through my unread e-mail, sort out what needs an answer today and put a summary in my notes",
      "Read today's messages in my team chat channels and write me a short digest",
      "Compare three noise-cancelling headphones by price, battery life and reviews in a spreadsheet",
    ],
  },
  {
    key: "coding",
    label: "Coding",
    prompts: [
      "Use the coding agent in the terminal to build my app, run its tests and deploy it",
      "Look at the last failed deployment, find why it failed and fix it",
      "Fix the open issues labelled 'bug' in my repository and open a pull request",
    ],
  },
  {
    key: "sales",
    label: "Sales",
    prompts: [
      "Collect the profiles of the people who visited our pricing page into the CRM",
      "Create a deal in the CRM for every inbound sales e-mail from this week",
      "Research companies that raised funding this month and draft an intro e-mail to each",
    ],
  },
  {
    key: "finance",
    label: "Finance",
    prompts: [
      "Summarise the notes of this week's expert calls into one page",
      "Compare the last two earnings call transcripts of our competitors in a spreadsheet",
      "Build a twelve-month income statement forecast from last year's figures",
    ],
  },
  {
    key: "marketing",
    label: "Marketing",
    prompts: [
      "Write a blog post about our new feature and publish it as a draft",
      "Find the ad headlines with the lowest click rate and rewrite them",
      "Design a social media graphic for our launch and post it",
    ],
  },
  {
    key: "ecommerce",
    label: "E-commerce",
    prompts: [
      "Copy this month's revenue figures from the shop dashboard into the tracker",
      "Compare our prices for the top ten products with two competitors",
      "Add the products from the supplier's spreadsheet to the shop",
    ],
  },
  {
    key: "legal",
    label: "Legal",
    prompts: [
      "Download the latest filings of the court case from the court's website",
      "Summarise the claims of the three newest patent applications in our field",
      "Compile the court rulings on this question into a short brief",
    ],
  },
];
