<?xml version="1.0"?>
<!-- The polling page: reloads the module's table view after poll seconds. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:param name="poll" select="30"/>
  <xsl:param name="xml_mod" select="''"/>
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:template match="/">
    <html><head><meta http-equiv="Refresh" content="{concat(number($poll), '; URL=/ems/cgi?xmlt_ype=tablero&amp;xml_mod=', $xml_mod)}"/></head>
    <body><p id="poll">Refreshing <xsl:value-of select="$xml_mod"/></p></body></html>
  </xsl:template>
</xsl:stylesheet>
