// Placeholder so that a folder without modules still makes a library.
