// Screen script: sign-in and account panel. Its set-up runs in a document-ready handler once the screen is built.
