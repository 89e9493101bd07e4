// The page's shared state, read by the host API modules and the debug record.
export const page = {
  host: null,
  activeCommandName: null,
  displayMode: "shaded",
  promptStatusText: "",
  objects: [],
  selected: new Set(),
  // Moves with every change of what the viewport shows (objects, selection, display, grid).
  revision: 0,

  setPrompt(text) {
    this.promptStatusText = text;
    const el = document.getElementById("promptStatus");
    if (el) el.textContent = text;
  },

  debugRecord() {
    return {
      activeCommandName: this.activeCommandName,
      displayMode: this.displayMode,
      promptStatusText: this.promptStatusText,
      objectIds: this.objects.map((o) => o.id),
      selectedIds: [...this.selected],
    };
  },
};
