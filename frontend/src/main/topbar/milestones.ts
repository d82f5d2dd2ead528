// What a milestone letter says, by the number of days together.
export interface MilestoneWords {
  headline: string;
  note: string;
}

export function milestoneWords(days: number, remindersDone: number): MilestoneWords {
  if (days >= 730) {
    const years = Math.floor(days / 365);
    return {
      headline: `${years} years together`,
      note: `${years} years of small breaks, kept promises and quiet wins. Thank you for letting me be part of your days.`,
    };
  }
  if (days >= 365)
    return {
      headline: 'One whole year together',
      note: "A full trip around the sun. Every glass of water, every stretch and every pause added up to this. I'm proud of you.",
    };
  if (days >= 180)
    return {
      headline: 'Half a year together',
      note: "Six months of looking after yourself. This isn't a streak anymore, it's simply how you live now.",
    };
  if (days >= 100)
    return {
      headline: '100 days together',
      note: 'Three digits! A hundred days of showing up for yourself, one small reminder at a time.',
    };
  if (days >= 60)
    return {
      headline: 'Two months together',
      note: "Two months in, and your habits are getting easier to keep. That's how the good ones stick.",
    };
  if (days >= 30)
    return {
      headline: 'One month together',
      note: "A whole month of taking care of yourself. That's a real habit forming, not luck.",
    };
  if (days >= 14)
    return {
      headline: 'Two weeks together',
      note: "Two weeks of breaks, water and little resets. You're finding your rhythm.",
    };
  if (days >= 7)
    return {
      headline: 'One week together',
      note: 'Your first full week with me. Small things, done often, make the biggest difference.',
    };
  if (days >= 3)
    return {
      headline: 'Three days together',
      note:
        remindersDone > 0
          ? "Three days in and you're already building a rhythm. Keep it gentle and keep it going."
          : "Three days in. Whenever you're ready, I'm here to help you build a gentle rhythm.",
    };
  return {
    headline: 'Our first day together',
    note: "Thanks for giving me a try. I'll keep the little things in mind, so you don't have to.",
  };
}
