// Screen script: main screen and mode menu. Its set-up runs in a document-ready handler once the screen is built.
