// Composition, icon import and copyPic live here.
