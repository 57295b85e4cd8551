// Screen script: export sheets. Its set-up runs in a document-ready handler once the screen is built.
